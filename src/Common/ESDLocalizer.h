#pragma once

#include <string>

#include "Common/EPLJSONUtils.h"

/// The process-wide table of user-interface texts, read from "<language>.json" in the plugin
/// folder.
class ESDLocalizer {
public:
    /// Loads the table for `language` on the first call; later calls change nothing.
    static void Initialize(const std::string& language);

    /// The translation of `key`, or `key` itself when there is none.
    static std::string GetLocalizedString(const std::string& key);

    /// The "Localization" object of "<language>.json" in `pluginPath`; null when the language
    /// is not a plain file name or the file is missing, malformed or of another shape.
    static json LoadLocalization(const std::string& pluginPath, const std::string& language);

private:
    json mLocalizationData;

    explicit ESDLocalizer(const std::string& language);

    std::string GetLocalizedStringIntern(const std::string& key) const;
};
