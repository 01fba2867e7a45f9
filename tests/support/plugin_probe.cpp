// Runs plugin-support calls in a fresh process, one step per argument group, and prints one
// line per result. The tests copy it into plugin folders to see what the real calls find.
//   path              prints ESDUtilities::GetPluginPath()
//   rename FROM TO    renames FROM to TO (exit status 2 when that fails)
//   init LANGUAGE     ESDLocalizer::Initialize(LANGUAGE)
//   lookup KEY        prints ESDLocalizer::GetLocalizedString(KEY)
#include <cstdio>
#include <iostream>
#include <string>

#include "Common/ESDLocalizer.h"
#include "Common/ESDUtilities.h"

int main(int argc, char* argv[]) {
    for (int index = 1; index < argc; ++index) {
        const std::string step = argv[index];
        if (step == "path") {
            std::cout << ESDUtilities::GetPluginPath() << '\n';
        } else if (step == "rename" && index + 2 < argc) {
            if (std::rename(argv[index + 1], argv[index + 2]) != 0) {
                std::perror("rename");
                return 2;
            }
            index += 2;
        } else if (step == "init" && index + 1 < argc) {
            ESDLocalizer::Initialize(argv[++index]);
        } else if (step == "lookup" && index + 1 < argc) {
            std::cout << ESDLocalizer::GetLocalizedString(argv[++index]) << '\n';
        } else {
            std::cerr << "unknown step: " << step << '\n';
            return 2;
        }
    }
    return 0;
}
