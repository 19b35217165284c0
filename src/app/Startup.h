#pragma once

namespace permina::app {

// The application-wide settings made at start-up, before any window is created: the title
// (also the caption of the failure display), the icon, the form font's substitutes and Qt's own
// texts in Japanese.
void InitialiseApplication();

// The program's name, version and settings place: all a run without windows (a batch export)
// needs.
void InitialiseNames();

} // namespace permina::app
