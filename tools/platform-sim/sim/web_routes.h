#pragma once

namespace velmora::sim {

class PlatformSimulator;

// The signed-in web site: "auth/web-session", the one-time sign-on address, a page per web
// target, the login and logout pages, the test pages of the embedded view and the daily in-app
// stylesheet and script.
void addWebRoutes(PlatformSimulator &simulator);

} // namespace velmora::sim
