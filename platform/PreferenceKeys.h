#pragma once
// Every preference key in use, with the default its readers pass.

namespace QN {

constexpr const char* kPrefOSCBasePort = "OSC Base Port";
constexpr int kPrefOSCBasePortDefault = 7000;

constexpr const char* kPrefDefaultInterfaceCategory = "Default interface category";
constexpr int kPrefDefaultInterfaceCategoryDefault = 0;

constexpr const char* kPrefEnableEyeCandy = "Enable eye candy";
constexpr int kPrefEnableEyeCandyDefault = 1;

constexpr const char* kPrefEnableConstantRedraw = "Enable constant redraw";
constexpr int kPrefEnableConstantRedrawDefault = 1;

constexpr const char* kPrefEnableFloatingTooltip = "Enable floating tooltip";
constexpr int kPrefEnableFloatingTooltipDefault = 0;

// String; empty means the built-in skin.
constexpr const char* kPrefSkin = "Skin";
constexpr const char* kPrefSkinDefault = "";

constexpr const char* kPrefVCOutputArrangement = "VC output arrangement";
constexpr int kPrefVCOutputArrangementDefault = 1;

// String; the OSC command server's listening address (default loopback only).
constexpr const char* kPrefOSCListenAddress = "OSC Listen Address";
constexpr const char* kPrefOSCListenAddressDefault = "127.0.0.1";

} // namespace QN
