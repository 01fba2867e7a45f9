#include "Common/ESDLocalizer.h"

#include <optional>

#include "Common/EPLJSONUtils.h"
#include "Common/ESDUtilities.h"
#include "base/FileContent.h"

namespace {

// Created once and never destroyed, so lookups stay valid until the process ends.
ESDLocalizer* sLocalizer = nullptr;

// The language comes from the host and becomes a file name: it must name a file directly
// inside the plugin folder.
bool IsPlainFileName(const std::string& language) {
    return !language.empty() && language != "." && language != ".." &&
           language.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

}  // namespace

void ESDLocalizer::Initialize(const std::string& language) {
    if (sLocalizer == nullptr) {
        sLocalizer = new ESDLocalizer(language);
    }
}

std::string ESDLocalizer::GetLocalizedString(const std::string& key) {
    if (sLocalizer == nullptr) {
        return key;
    }
    return sLocalizer->GetLocalizedStringIntern(key);
}

json ESDLocalizer::LoadLocalization(const std::string& pluginPath, const std::string& language) {
    json localization;
    if (pluginPath.empty() || !IsPlainFileName(language)) {
        return localization;
    }
    try {
        const std::optional<std::string> text =
            FileContent::Read(ESDUtilities::AddPathComponent(pluginPath, language + ".json"));
        if (!text) {
            return localization;
        }
        EPLJSONUtils::GetObjectByName(EPLJSONUtils::Parse(*text), "Localization", localization);
    } catch (...) {
        // A missing or broken language file leaves the texts untranslated.
    }
    return localization;
}

ESDLocalizer::ESDLocalizer(const std::string& language)
    : mLocalizationData(LoadLocalization(ESDUtilities::GetPluginPath(), language)) {}

std::string ESDLocalizer::GetLocalizedStringIntern(const std::string& key) const {
    return EPLJSONUtils::GetStringByName(mLocalizationData, key, key);
}
