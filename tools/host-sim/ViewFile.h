#pragma once

#include <string>

#include "Common/EPLJSONUtils.h"

/// The deck as it stands at the end of a run, as one self-contained HTML file: the view's own
/// style and drawing script, with the deck, its images and the transcript inside as data.
class ViewFile {
public:
    /// The file for `end` ({"deck": a DeckState snapshot, "images": manifest path → data URL,
    /// "log": transcript entries}), drawn by `script` with the style `style`.
    static std::string Html(const json& end, const std::string& style, const std::string& script);

    /// `value` as JSON that stays data inside a <script> element: every "<", ">" and "&" is
    /// written as a \u escape, so nothing in it can end the element or open a comment.
    static std::string ScriptData(const json& value);

    /// `bytes` as a data URL of the media type `type`, in base64.
    static std::string DataUrl(const std::string& type, const std::string& bytes);
};
