#pragma once
// Where users and administrators install add-ons: the user's MIDI scripts and fonts.
#include <string>
#include <vector>

namespace QN {

// Domains of GetApplicationSupportFolder.
constexpr short kUserDomain = -32763;  // $XDG_DATA_HOME, default ~/.local/share
constexpr short kLocalDomain = -32764; // /usr/local/share

// The support folder of a domain, not created; empty for an unknown domain or no home.
std::string GetApplicationSupportFolder(short domain);

// Appends the readable regular files named "*.lua" (name longer than 4 characters) found in
// supportFolder + "/Quendel/" + name + "/Scripts", in directory order. Nothing when the folder
// cannot be opened.
void AppendScriptsOf(std::vector<std::string>& paths, const std::string& supportFolder,
                     const std::string& name);
// Appends the MIDI scripts of a plug-in type (its display name): user domain, then local.
void GetScripts(std::vector<std::string>& paths, const std::string& name);

// Folders searched for fonts: local, user, system, then the bundle's "Resources/fonts" when
// the code runs inside a bundle.
std::vector<std::string> GetFontFolders();

} // namespace QN
