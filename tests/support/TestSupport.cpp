/*
 * Lets tests observe or steer the program for the length of a scope. The recorders install
 * handlers that write straight into the object's own lists and clear them on destruction; the
 * file-size limit is likewise restored. The file helpers throw on failure, so a test does not go
 * on with missing data.
 */
#include "TestSupport.h"

#include <gtest/gtest.h>

#include "platform/Failure.h"

#include <QDir>
#include <QFile>

#include <csignal>
#include <stdexcept>
#include <sys/resource.h>

namespace permina::testing {

RecordedFailures::RecordedFailures() {
    platform::application::setFailureDisplay([this](const QString& caption, const QString& text) {
        captions << caption;
        texts << text;
    });
}

RecordedFailures::~RecordedFailures() {
    platform::application::setFailureDisplay({});
}

ScriptedAnswers::ScriptedAnswers() {
    platform::setAnswerer([this](const platform::Question& question) {
        questions.push_back(question);
        std::optional<int> answer;
        if (answers.empty()) {
            // Records a failure without leaving the handler, so the empty answer is still
            // returned.
            ADD_FAILURE() << "an unexpected question: " << question.text.toStdString();
        } else {
            answer = answers.front();
            answers.erase(answers.begin());
        }
        return answer;
    });
}

ScriptedAnswers::~ScriptedAnswers() {
    platform::setAnswerer({});
}

DiskFullAfter::DiskFullAfter(std::uint64_t bytes) {
    // By default this signal ends the process; ignored, an oversized write fails with an error
    // instead.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    savedLimit_ = limit.rlim_cur;
    // Only the soft limit is lowered; with the hard one unchanged, the destructor may raise it
    // again without privileges.
    limit.rlim_cur = bytes;
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) {
        throw std::runtime_error("cannot limit the file size");
    }
}

DiskFullAfter::~DiskFullAfter() {
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = savedLimit_;
    setrlimit(RLIMIT_FSIZE, &limit);
}

TempFolder::TempFolder() {
    if (!dir_.isValid()) {
        throw std::runtime_error("no temporary folder");
    }
}

QString TempFolder::path(const QString& name) const {
    return dir_.filePath(name);
}

QString TempFolder::write(const QString& name, std::string_view bytes) const {
    QString file = path(name);
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly) ||
        out.write(bytes.data(), static_cast<qint64>(bytes.size())) !=
            static_cast<qint64>(bytes.size())) {
        throw std::runtime_error("cannot write test file");
    }
    // Leaving the scope closes out, which flushes its buffer before the caller can read the file.
    return file;
}

std::string TempFolder::read(const QString& name) const {
    return readBytes(path(name));
}

std::string readBytes(const QString& path) {
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly)) {
        throw std::runtime_error("cannot read test file " + path.toStdString());
    }
    const QByteArray bytes = in.readAll();
    // The explicit length keeps zero bytes inside the content.
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

QString failureOf(const std::function<void()>& action) {
    try {
        // Any other exception type passes through to the caller.
        action();
    } catch (const platform::Failure& failure) {
        return failure.message();
    }
    return {};
}

} // namespace permina::testing
