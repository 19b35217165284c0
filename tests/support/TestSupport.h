#pragma once

#include <functional>

#include "platform/Application.h"
#include "platform/Questions.h"
#include "support/FakeTicks.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

// Readable QString output in test failures.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

namespace permina::testing {

// Records every failure the program would show, instead of opening a modal box.
class RecordedFailures {
public:
    RecordedFailures();
    ~RecordedFailures();
    RecordedFailures(const RecordedFailures&) = delete;
    RecordedFailures& operator=(const RecordedFailures&) = delete;

    QStringList texts; // as shown, with the closing "." rule applied
    QStringList captions;
};

// While it lives, the program's questions are answered from `answers`, first to last, as the
// user would, and each question asked is kept. A question with no answer left fails the test and
// is cancelled; an empty answer is a cancel.
class ScriptedAnswers {
public:
    ScriptedAnswers();
    ~ScriptedAnswers();
    ScriptedAnswers(const ScriptedAnswers&) = delete;
    ScriptedAnswers& operator=(const ScriptedAnswers&) = delete;

    std::vector<std::optional<int>> answers;
    std::vector<platform::Question> questions;
};

// While it lives, every write past `bytes` into any file fails as it would on a full disk (a
// file-size limit on this process, with the limit's signal ignored).
class DiskFullAfter {
public:
    explicit DiskFullAfter(std::uint64_t bytes);
    ~DiskFullAfter();
    DiskFullAfter(const DiskFullAfter&) = delete;
    DiskFullAfter& operator=(const DiskFullAfter&) = delete;

private:
    std::uint64_t savedLimit_ = 0;
};

// A temporary folder with helpers to put bytes in and read them back.
class TempFolder {
public:
    TempFolder();
    QString path(const QString& name) const;
    QString write(const QString& name, std::string_view bytes) const;
    std::string read(const QString& name) const;

private:
    QTemporaryDir dir_;
};

std::string readBytes(const QString& path);

// The message of the platform failure `action` throws; empty when it throws none.
QString failureOf(const std::function<void()>& action);

} // namespace permina::testing
