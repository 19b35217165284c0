#pragma once

#include "Controls.h"

#include <QObject>

#include <cstdint>
#include <functional>

class QWidget;

namespace permina::platform {

// Key preview: the form sees every key press meant for it or one of its controls before the
// control does, as the form's key-down event. The handler may set the key to 0 to keep it from
// the control. Plain Enter on a focused push button is that button's click and is not previewed.
class KeyPreview : public QObject {
    Q_OBJECT
public:
    using KeyDown = std::function<void(std::uint16_t& key, ShiftState shift)>;

    KeyPreview(QWidget* form, KeyDown onKeyDown);
    ~KeyPreview() override;
    KeyPreview(const KeyPreview&) = delete;
    KeyPreview& operator=(const KeyPreview&) = delete;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool isKeyForForm(QObject* watched) const;

    QWidget* form_;
    KeyDown onKeyDown_;
};

} // namespace permina::platform
