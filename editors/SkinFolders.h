#pragma once
// Skins: folders the user installs in the suite's Skins folder, each holding its own layout
// scripts and PNG textures in the bundle layout ("<skin>/Contents/Resources/<file>"), used before
// the plug-in bundle's own. Skins folder: "<support folder>/Quendel/<product>/Skins"; the user
// domain is looked at before the local one. A skin is a folder named by the skin name, or by it
// followed by ".bundle".
#include <string>
#include <vector>

namespace QN {

// A skin name the user (or the preferences file) gave is used only when it names one folder
// inside the Skins folder: empty names and names with "/" or ".." are refused.
bool IsSafeSkinName(const std::string& skin);

// The skin's folder in the user domain, else in the local domain; empty when neither has it.
std::string LocateSkinBundle(const std::string& skin, const std::string& product);
// The skin's folder in one domain: "<Skins>/<skin>", else "<Skins>/<skin>.bundle", when readable.
std::string LocateSkinBundle(const std::string& skin, short domain, const std::string& product);

// Appends the skin names of the user domain, then those of the local domain.
void GetSkins(std::vector<std::string>& list, const std::string& product);
// Appends the names of the folders in one domain's Skins folder in directory order, without a
// trailing ".bundle" (a name of exactly ".bundle" is kept whole); plain files and symbolic
// links are skipped.
void GetSkinsInDomain(std::vector<std::string>& list, short domain, const std::string& product);

// "<support folder>/Quendel/<product>/Skins", no slash at the end.
std::string GetSkinFolder(short domain, const std::string& product);
// Makes "Quendel", the product folder and "Skins", one inside the other, in the domain's support
// folder (which is not created); folders that exist stay as they are.
void CreateSkinFolder(short domain, const std::string& product);
// Creates the named folder in parent; its path, also when it existed already; empty on failure.
std::string CreateFolder(const std::string& parent, const std::string& name);

} // namespace QN
