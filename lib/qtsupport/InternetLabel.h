#pragma once
// A label that behaves like a link in a web page.
#include <QLabel>
#include <functional>
#include <string>

#include "QtPlatform.h"

namespace vexil {

class TInternetLabel;
// May change canActivate to veto a link or to let an empty one through.
using TOnLinkActivating = std::function<void(QObject* sender, bool& canActivate)>;

class TInternetLabel : public QLabel {
 public:
  explicit TInternetLabel(QWidget* parent = nullptr);
  explicit TInternetLabel(const QString& caption, QWidget* parent = nullptr);

  // Writing true shows "Internet Label 2.0"; the property stays false.
  bool About() const { return FAbout; }
  void SetAbout(bool value);

  const std::string& Link() const { return FLink; }
  void SetLink(const std::string& value);
  // The hint follows the link only when the link is set afterwards.
  bool LinkHint() const { return FAutoHint; }
  void SetLinkHint(bool value) { FAutoHint = value; }
  bool Visited() const { return FVisited; }
  void SetVisited(bool value);
  TColor VisitedColor() const { return FVisitedCl; }
  void SetVisitedColor(TColor value);
  TColor NotVisitedColor() const { return FNVisitedCl; }
  void SetNotVisitedColor(TColor value);
  TColor OverColor() const { return FOverCl; }
  void SetOverColor(TColor value);
  bool MouseOver() const { return FMouseOver; }

  // Opens the link when it may be activated; Visited tells whether the desktop took it.
  void Visit();
  virtual bool CanActivateLink();

  TNotifyEvent OnClick;
  TNotifyEvent OnMouseEnter;
  TNotifyEvent OnMouseLeave;
  TOnLinkActivating OnLinkActivating;

 protected:
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

  std::string FLink;
  bool FAutoHint = false;
  bool FVisited = false;
  TColor FVisitedCl = 0x800080;
  TColor FNVisitedCl = 0xFF0000;
  TColor FOverCl = 0x0000FF;

 private:
  void ApplyColor(TColor color);
  void ApplyUnderline(bool underline);

  bool FAbout = false;
  bool FMouseOver = false;
  bool FPressed = false;
};

}  // namespace vexil
