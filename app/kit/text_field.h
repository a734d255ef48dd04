#pragma once

#include "velmora_ui_export.h"

#include <QLineEdit>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

namespace velmora {

// A filled text field with a floating label: the label sits in the field while it is empty and
// unfocused, and moves up to the top edge when the field has the focus or content. The focused
// field is outlined in gold.
class VELMORA_UI_EXPORT TextField : public QWidget
{
    Q_OBJECT

public:
    explicit TextField(const QString &label, QWidget *parent = nullptr,
                       const QString &leadingIcon = {});

    QLineEdit *lineEdit() const { return m_edit; }
    QString text() const { return m_edit->text(); }
    void setText(const QString &text) { m_edit->setText(text); }
    QString label() const { return m_label; }
    // A control at the end of the field, such as a visibility toggle.
    void setTrailing(QWidget *widget);
    // 0 when the label rests in the field, 1 when it floats at the top.
    qreal labelLift() const { return m_lift; }
    bool labelFloats() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void arrange();
    void followLabel();
    qreal textLeft() const;

    QString m_label;
    QString m_leadingIcon;
    QLineEdit *m_edit;
    QPointer<QWidget> m_trailing;
    QVariantAnimation m_liftAnimation;
    qreal m_lift = 0;
};

} // namespace velmora
