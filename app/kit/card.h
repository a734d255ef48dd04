#pragma once

#include "velmora_ui_export.h"

#include <QColor>
#include <QMargins>
#include <QWidget>

#include <optional>

class QVBoxLayout;

namespace velmora {

// The theme's plain card: white at 6 %, a border of white at 8 %, corner radius 20, no shadow.
// Screens that name another fill (the settings sections' #0D1460) pass it.
class VELMORA_UI_EXPORT Card : public QWidget
{
    Q_OBJECT

public:
    explicit Card(QMargins inset = QMargins(16, 16, 16, 16), QWidget *parent = nullptr,
                  std::optional<QColor> fill = std::nullopt);

    QVBoxLayout *contentLayout() const { return m_layout; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QVBoxLayout *m_layout;
    std::optional<QColor> m_fill;
};

} // namespace velmora
