/*
 * Hands the label's text to the visitor as field "text".
 */
#include "platform/scene/TextLabel.h"

#include "platform/scene/FieldVisitor.h"

namespace sonotouch {

void TextLabel::Reflect(FieldVisitor& v) { v.Field("text", text); }

} // namespace sonotouch
