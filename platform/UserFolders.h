#pragma once
// The user's base folders after the XDG rules; nothing is created here.
#include <string>

namespace QN {

// $HOME when it is an absolute path, else the password database's home; empty when neither.
std::string GetHomeFolder();
// $XDG_CONFIG_HOME when absolute, else home + "/.config"; empty without a home.
std::string GetConfigHome();
// $XDG_DATA_HOME when absolute, else home + "/.local/share"; empty without a home.
std::string GetDataHome();

} // namespace QN
