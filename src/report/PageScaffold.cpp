/*
 * Prepares the inline scripts of a page and the policy that admits them. PageScripts escapes,
 * wraps and hashes each asset once per page kind, and ContentSecurityPolicy lists the hashes from
 * that same cached result, so the policy matches as long as the page writes the texts unchanged.
 */
#include "report/PageScaffold.h"

#include "report/PageAssets.h"
#include "report/PageText.h"

#include <map>
#include <mutex>

namespace sonotouch {

namespace {

/// A script's text inside <script>: "</script" or "<!--" would end or bend the element.
std::string ScriptSafe(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Only the '<' is replaced, and the rest follows as usual: "</script" becomes "<\/script",
        // which means the same inside a JavaScript string.
        if (text[i] == '<' && (text.compare(i, 8, "</script") == 0 || text.compare(i, 4, "<!--") == 0)) {
            out += "<\\";
            continue;
        }
        out += text[i];
    }
    return out;
}

} // namespace

std::string JsonSafe(const std::string& json) {
    std::string out;
    out.reserve(json.size());
    for (char c : json) {
        if (c == '<') out += "\\u003c";
        else out += c;
    }
    return out;
}

const std::vector<InlineText>& PageScripts(std::string_view ownScript) {
    // The same for every page of a build, so made once per page kind.
    static std::mutex guard;
    static std::map<std::string, std::vector<InlineText>, std::less<>> made;
    const std::lock_guard hold(guard);
    // The reference outlives the lock: map nodes do not move on later insertions, and entries are
    // neither changed nor erased.
    if (const auto it = made.find(ownScript); it != made.end()) return it->second;
    std::vector<InlineText> out;
    std::vector<std::string_view> names = {"vega.min.js", "vega-lite.min.js", "vega-embed.min.js", "vega-interpreter.js"};
    // The run report draws the 3D view too.
    if (ownScript == "report.js") names.insert(names.end(), {"three.js", "view3d.js"});
    names.push_back(ownScript);
    for (std::string_view name : names) {
        // The newlines belong to the hashed text, so they must be added before hashing and not by
        // the page.
        std::string text(1, '\n');
        text += ScriptSafe(PageAssetBytes(name));
        text += '\n';
        std::string hash = CspHashSource(text);
        out.push_back({std::move(text), std::move(hash)});
    }
    return made.emplace(std::string(ownScript), std::move(out)).first->second;
}

std::string ContentSecurityPolicy(std::string_view ownScript) {
    std::string scripts;
    for (const InlineText& s : PageScripts(ownScript)) scripts += " " + s.hash;
    return "default-src 'none'; script-src" + scripts + "; style-src 'unsafe-inline'; img-src data: blob:; media-src 'self' file:";
}

} // namespace sonotouch
