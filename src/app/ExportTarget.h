#pragma once

#include "core/Export.h"

#include <QString>

#include <string>

namespace permina::app {

// Who wrote an export, for the formats that record it.
std::string exportProgram();

// Refuses (Failure) an export that would land on the lyric file itself.
void refuseTheLyricFile(const QString& target, const QString& lyrics);

// The format an export to `target` is written in: the one its extension names (the chosen one
// when that has the extension too, as both LRC forms do), else the one chosen in the dialog.
permina::core::ExportFormat formatForTarget(const QString& target,
                                            permina::core::ExportFormat chosen);

} // namespace permina::app
