#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace sonotouch {

/// What every page of ours (the run report, the study page) is built on: the chart libraries
/// and the page's own script inlined, each allowed by its hash in the page's policy.

/// JSON inside <script type="application/json">: '<' occurs only in strings, where \u003c is it.
std::string JsonSafe(const std::string& json);

/// An inline element's text as the page writes it, and the policy source that lets it apply.
struct InlineText {
    std::string text;
    std::string hash;
};

/// The scripts of a page in order: the chart libraries, the interpreter that draws them
/// without eval, then the page's own (`ownScript`, a PageAssets name: "report.js").
const std::vector<InlineText>& PageScripts(std::string_view ownScript);

/// Scripts run only when the policy names their hash, so a script put into the page by
/// anything else does not; no eval. Vega's tooltip and embed styles are elements it adds
/// itself, hence inline styles.
std::string ContentSecurityPolicy(std::string_view ownScript);

} // namespace sonotouch
