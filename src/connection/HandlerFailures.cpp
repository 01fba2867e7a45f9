#include "connection/HandlerFailures.h"

#include <iterator>
#include <typeinfo>

#include "logging/Logger.h"

HandlerFailures::HandlerFailures() : mLogger(&Logger::Instance()) {}

void HandlerFailures::Failed(std::string_view event, const std::exception* error) {
    const std::type_index type =
        error != nullptr ? std::type_index(typeid(*error)) : std::type_index(typeid(void));
    if (!mFailing.emplace(std::string(event), type).second) {
        return;  // this episode has had its line
    }
    std::string lead = "Handler of ";
    lead.append(event).append(" failed: ");
    if (error == nullptr) {
        mLogger->Write(lead + "an exception that is no std::exception");
    } else {
        // The error's text may quote what the host sent: it is written as outside text.
        mLogger->Write(lead, error->what());
    }
}

void HandlerFailures::Succeeded(std::string_view event) {
    for (auto kind = mFailing.begin(); kind != mFailing.end();) {
        kind = kind->first == event ? mFailing.erase(kind) : std::next(kind);
    }
}
