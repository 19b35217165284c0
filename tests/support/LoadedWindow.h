#pragma once

#include "Unit1.h"
#include "platform/OpenDialog.h"

#include <QCoreApplication>

#include <cstdio>
#include <exception>
#include <memory>
#include <optional>

namespace permina::testing {

// The real main window, shown, with a file loaded through its own load command (the open dialog
// answers with the path). For benchmarks and tests that need a whole window over a given file.
class LoadedWindow {
public:
    explicit LoadedWindow(const QString& path) {
        LyricFileName.clear();
        platform::OpenDialog::setRunner([path](QWidget*, const platform::OpenDialog::Request&) {
            return std::optional<platform::OpenDialog::Answer>({path, 1});
        });
        form = std::make_unique<TForm1>();
        form->show();
        try {
            form->loadClick(form->load);
        } catch (const std::exception& failure) {
            std::fprintf(stderr, "load failed: %s\n", failure.what());
        }
        QCoreApplication::processEvents();
    }
    ~LoadedWindow() {
        form.reset();
        LyricFileName.clear();
        platform::OpenDialog::setRunner({});
    }
    LoadedWindow(const LoadedWindow&) = delete;
    LoadedWindow& operator=(const LoadedWindow&) = delete;

    bool loaded(const QString& path, std::size_t rows) const {
        return LyricFileName == path && form->lylic->Items().count() == rows;
    }

    std::unique_ptr<TForm1> form;
};

} // namespace permina::testing
