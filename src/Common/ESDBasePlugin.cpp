/*
 * Turns the stored manager into its command interface, needing its complete type.
 */
#include "Common/ESDBasePlugin.h"

#include "Common/ESDConnectionManager.h"

ESDPluginConnection& ESDBasePlugin::Connection() const {
    // Null until SetConnectionManager runs, so call that first.
    return *mConnectionManager;
}
