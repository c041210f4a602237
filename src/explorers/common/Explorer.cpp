/*
 * Fills a condition's references from its own object and from the scene's hand rig.
 */
#include "explorers/common/Explorer.h"

#include "platform/scene/GameObject.h"

namespace sonotouch {

void Explorer::BindRenderer() { m_renderer = gameObject().GetComponent<Renderer>(); }

void Explorer::BindRig() { BindHandRig(scene(), m_hands, m_skeletons); }

} // namespace sonotouch
