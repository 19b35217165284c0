#pragma once

#include <QString>

#include <string>

namespace permina::app {

// Who wrote an export, for the formats that record it.
std::string exportProgram();

// Refuses (Failure) an export that would land on the lyric file itself.
void refuseTheLyricFile(const QString& target, const QString& lyrics);

} // namespace permina::app
