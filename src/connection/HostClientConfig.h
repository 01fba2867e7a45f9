#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>

#include <websocketpp/client.hpp>
#include <websocketpp/concurrency/none.hpp>
#include <websocketpp/config/asio_no_tls_client.hpp>

#include "connection/CountingMessageManager.h"
#include "connection/FrameMask.h"
#include "connection/FrameUtf8.h"

/// The WebSocket library's client settings for the link to the host: one thread, the event
/// loop's, touches it, so without locks or strands; its messages counted while they live.
struct HostClientConfig : websocketpp::config::asio_client {
    using type = HostClientConfig;
    using concurrency_type = websocketpp::concurrency::none;
    using alog_type = websocketpp::log::basic<concurrency_type, websocketpp::log::alevel>;
    using elog_type = websocketpp::log::basic<concurrency_type, websocketpp::log::elevel>;
    using rng_type =
        websocketpp::random::random_device::int_generator<std::uint32_t, concurrency_type>;
    /// The transport's settings, on the same one thread.
    struct transport_config : asio_client::transport_config {
        using concurrency_type = HostClientConfig::concurrency_type;
        using alog_type = HostClientConfig::alog_type;
        using elog_type = HostClientConfig::elog_type;
        static const bool enable_multithreading = false;
    };
    using transport_type = websocketpp::transport::asio::endpoint<transport_config>;

    /// The event loop the library runs on, given to it rather than made by it: every socket
    /// operation starts on the loop's thread (the only other threads, the log's writers, touch
    /// no socket of the loop's), so the reactor's I/O needs no lock of its own. Posting from
    /// another thread (a signal on Windows) stays locked.
    static constexpr int kLoopConcurrencyHint = ASIO_CONCURRENCY_HINT_UNSAFE_IO;
    using message_type = websocketpp::message_buffer::message<CountingMessageManager>;
    using con_msg_manager_type = CountingMessageManager<message_type>;
    using endpoint_msg_manager_type =
        websocketpp::message_buffer::alloc::endpoint_msg_manager<con_msg_manager_type>;
};

/// The library's reading of a frame's payload bytes (unmask, append, check), for our client
/// only, with the UTF-8 check through FrameUtf8: the library has no seam for its check, and
/// this is the one function that calls it on a payload. Same steps and answers as the library's
/// own (frame_utf8_test holds the two side by side); the message's end is checked as before.
template <>
inline std::size_t websocketpp::processor::hybi13<HostClientConfig>::process_payload_bytes(
    std::uint8_t* buf, std::size_t len, lib::error_code& ec) {
    if (frame::get_masked(m_basic_header)) {
        m_current_msg->prepared_key = frame::byte_mask_circ(buf, len, m_current_msg->prepared_key);
    }
    std::string& out = m_current_msg->msg_ptr->get_raw_payload();
    const std::size_t offset = out.size();
    if (m_permessage_deflate.is_enabled() && m_current_msg->msg_ptr->get_compressed()) {
        ec = m_permessage_deflate.decompress(buf, len, out);
        if (ec) {
            return 0;
        }
    } else {
        out.append(reinterpret_cast<char*>(buf), len);
    }
    if (m_current_msg->msg_ptr->get_opcode() == frame::opcode::TEXT &&
        !FrameUtf8::Decode(m_current_msg->validator, out.data() + offset,
                           out.data() + out.size())) {
        ec = make_error_code(error::invalid_utf8);
        return 0;
    }
    m_bytes_needed -= len;
    return len;
}

/// The library's preparing of a message to send (check, mask, header), for our client only:
/// every command to the host is one. The UTF-8 check through FrameUtf8, the mask sixteen bytes
/// a step through FrameMask, the payload copied once rather than zeroed then overwritten. Same
/// steps, answers and bytes as the library's own (frame_utf8_test holds the two side by side).
template <>
inline websocketpp::lib::error_code
websocketpp::processor::hybi13<HostClientConfig>::prepare_data_frame(message_ptr in,
                                                                     message_ptr out) {
    // The library's compressing branch is left out, for it cannot run on this link.
    static_assert(std::is_same<permessage_deflate_type,
                               extensions::permessage_deflate::disabled<
                                   HostClientConfig::permessage_deflate_config>>::value,
                  "compression on the host's link needs the library's compressing branch here");
    if (!in || !out) {
        return make_error_code(error::invalid_arguments);
    }
    const frame::opcode::value op = in->get_opcode();
    if (frame::opcode::is_control(op)) {
        return make_error_code(error::invalid_opcode);
    }
    const std::string& i = in->get_raw_payload();
    if (op == frame::opcode::TEXT && !FrameUtf8::Validate(i.data(), i.data() + i.size())) {
        return make_error_code(error::invalid_payload);
    }
    frame::masking_key_type key;
    const bool masked = !base::m_server;
    const bool fin = in->get_fin();
    key.i = masked ? m_rng() : 0;

    std::string& o = out->get_raw_payload();
    o.assign(i);
    if (masked) {
        FrameMask::Apply(o.data(), o.size(), key);
    }
    const frame::basic_header h(op, o.size(), fin, masked, false);
    if (masked) {
        out->set_header(frame::prepare_header(h, frame::extended_header(o.size(), key.i)));
    } else {
        out->set_header(frame::prepare_header(h, frame::extended_header(o.size())));
    }
    out->set_prepared(true);
    out->set_opcode(op);
    return lib::error_code();
}
