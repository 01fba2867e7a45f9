// A plugin's own header compiles against the plumbing's light interface alone: neither the
// WebSocket library nor the networking library comes in with it.
#include "support/TickingPlugin.h"

#if defined(WEBSOCKETPP_CLIENT_HPP) || defined(WEBSOCKETPP_CONNECTION_HPP) || \
    defined(ASIO_DETAIL_CONFIG_HPP)
#error "a plugin's header brings in the WebSocket or networking library"
#endif
