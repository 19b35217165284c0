#pragma once

// The application-wide settings made at start-up, before any window is created: the title
// (also the caption of the failure display), the icon and the form font's substitutes.
void InitialiseApplication();
