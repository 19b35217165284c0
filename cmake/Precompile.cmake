# Precompiled headers: the Qt, Google Test and standard headers that most sources include are
# parsed once per target family instead of once per source, which on a small machine is half the
# time of a source that uses Qt. Only headers from outside the project go in, so a change of ours
# rebuilds no more than it did.
#
# Each family is compiled once, by its first target; the others reuse it, since their flags match
# (-Winvalid-pch, an error with PERMINA_WERROR, stops the build should they ever stop matching).
# A source still has to include what it uses: clang-tidy (script/lint) reads every source without
# these headers, so a missing #include fails the lint. -DCMAKE_DISABLE_PRECOMPILE_HEADERS=ON
# builds without them.

set(permina_pch_std <algorithm> <cstddef> <cstdint> <functional> <memory> <optional> <string>
    <string_view> <utility> <vector>)
set(permina_pch_qt ${permina_pch_std}
    <QAbstractButton> <QAction> <QApplication> <QByteArray> <QCoreApplication> <QDialog> <QDir>
    <QFile> <QFileInfo> <QFont> <QFontMetrics> <QGuiApplication> <QKeyEvent> <QKeySequence>
    <QLabel> <QMainWindow> <QMenu> <QMessageBox> <QMouseEvent> <QObject> <QPainter> <QPushButton>
    <QScrollBar> <QSettings> <QString> <QStringList> <QStyle> <QTimer> <QUrl> <QVBoxLayout>
    <QWidget> <QWindow>)
set(permina_pch_gtest ${permina_pch_std} <gtest/gtest.h>)
set(permina_pch_qt_tests ${permina_pch_qt} <gtest/gtest.h> <QSignalSpy> <QTemporaryDir> <QTest>)

# permina_precompile(<family> <target>...): the targets that exist in this build get the family's
# headers; the first compiles them, the others reuse its result. In the fuzz build the libraries
# carry the fuzzer's flags, which the other targets do not, so there each target compiles its own.
function(permina_precompile family)
    set(owner "")
    foreach(target IN LISTS ARGN)
        if(NOT TARGET ${target})
            continue()
        endif()
        if(owner STREQUAL "" OR PERMINA_BUILD_FUZZERS)
            target_precompile_headers(${target} PRIVATE ${permina_pch_${family}})
            set(owner ${target})
        else()
            target_precompile_headers(${target} REUSE_FROM ${owner})
        endif()
    endforeach()
endfunction()

permina_precompile(std permina_core)
permina_precompile(qt permina_platform permina_app_lib)
permina_precompile(gtest core_tests)
permina_precompile(qt_tests permina_test_support platform_tests app_tests about_unset_tests)
# PulseAudio's flags define _REENTRANT, which the standard headers read.
permina_precompile(qt_tests audio_tests)
