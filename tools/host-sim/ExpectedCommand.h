#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "host-sim/ScriptParser.h"

/// A command a script expects from the plugin, matched on meaning: the members it names must be
/// there with equal values, in any order and in any spacing; members it does not name (a
/// title's target, an image's data) may be anything.
class ExpectedCommand {
public:
    /// What a form takes after the command's name.
    enum class Shape {
        Nothing,       ///< expect getGlobalSettings
        Context,       ///< expect showAlert CONTEXT
        ContextText,   ///< expect setTitle CONTEXT [TITLE]: the rest of the line, maybe empty
        ContextJson,   ///< expect setSettings CONTEXT JSON
        ContextState,  ///< expect setState CONTEXT STATE
        Json,          ///< expect setGlobalSettings JSON
        Text,          ///< expect openUrl URL: the rest of the line
    };

    /// One form of `expect COMMAND ...`.
    struct Form {
        const char* name;    ///< the command's event name
        Shape shape;         ///< what follows the name
        const char* member;  ///< the payload member the text gives, or nullptr
        bool pluginContext;  ///< the command's context is the plugin's UUID
        const char* usage;   ///< the form as the usage text writes it
    };

    /// The form of the command `name`, or nullptr when there is none.
    static const Form* FormOf(const std::string& name);

    /// The usage of every form, one after the other, separated by ", ".
    static std::string Forms();

    /// The command `command` (an expect command line) asks for; a command the plugin sends on
    /// its own behalf names `pluginUUID` as its context.
    ExpectedCommand(const ScriptCommand& command, const std::string& pluginUUID);

    /// True when `message` is the expected command.
    bool Matches(const std::string& message) const;

    /// The members checked, as compact JSON.
    std::string Describe() const;

private:
    nlohmann::json mMembers = nlohmann::json::object();  ///< compared whole, the payload too
    nlohmann::json mPayloadMembers;  ///< members the payload must hold; null: none
};
