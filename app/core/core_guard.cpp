// The build refuses a GUI module in this library's link closure; this catches a GUI include
// slipping in through a compile definition as well.
#if defined(QT_GUI_LIB) || defined(QT_WIDGETS_LIB)
#error "velmora_core must not use QtGui or QtWidgets"
#endif
