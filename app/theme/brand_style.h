#pragma once

#include "velmora_ui_export.h"

#include <QProxyStyle>

namespace velmora {

// Fusion underneath, with the parts that a style sheet cannot draw well in the brand's colours:
// check boxes, focus outlines and the password mask.
class VELMORA_UI_EXPORT BrandStyle : public QProxyStyle
{
    Q_OBJECT

public:
    BrandStyle();

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget = nullptr) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption *option = nullptr,
                    const QWidget *widget = nullptr) const override;
    int styleHint(StyleHint hint, const QStyleOption *option = nullptr,
                  const QWidget *widget = nullptr,
                  QStyleHintReturn *returnData = nullptr) const override;
};

} // namespace velmora
