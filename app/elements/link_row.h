#pragma once

#include "velmora_ui_export.h"

#include <QAbstractButton>

namespace velmora {

class ProgressSpinner;

// One row of a link list: the icon in light gold, the title and a muted subtitle, a chevron at the
// end; the whole row is the button.
class VELMORA_UI_EXPORT LinkRow : public QAbstractButton
{
    Q_OBJECT

public:
    LinkRow(const QString &icon, const QString &title, const QString &subtitle,
            QWidget *parent = nullptr);

    QString subtitle() const { return m_subtitle; }
    void setSubtitle(const QString &subtitle);
    void setTitleStyle(const QColor &color, int weight);
    // Empty: no icon at the end.
    void setTrailingIcon(const QString &icon);
    // A value at the end in place of the icon (a time, a count).
    void setTrailingText(const QString &text);
    QString trailingText() const { return m_trailingText; }
    // A small spinner in place of the icon; the row cannot be pressed meanwhile.
    void setBusy(bool busy);
    bool isBusy() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QString m_icon;
    QString m_subtitle;
    QString m_trailing = QStringLiteral("chevron_right");
    QString m_trailingText;
    ProgressSpinner *m_spinner = nullptr;
    QColor m_titleColor = Qt::white;
    int m_titleWeight = 700;
    bool m_hovered = false;
};

// The 1-pixel line in white at 7 % between two rows.
QWidget *linkDivider();

// One titled group of rows, as the settings pages show them: the title in upper case, then the
// rows on a navy card with thin lines between them.
VELMORA_UI_EXPORT QWidget *linkSection(const QString &title, const QList<QWidget *> &rows);

} // namespace velmora
