/*
 * Draws a text label as a hyperlink and opens its target on a click. The stored link, the visited
 * flag and three colours decide the look: pointer enter and leave events switch between the hover
 * colour with underline and the resting colour. A left press arms the label, and a left release
 * inside it runs OnClick and then Visit, which asks CanActivateLink before handing the link to the
 * desktop services.
 */
#include "InternetLabel.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QPalette>
#include <QPointer>

#include "VexilTPU.h"

namespace vexil {

TInternetLabel::TInternetLabel(QWidget* parent) : QLabel(parent) {
  setCursor(Qt::PointingHandCursor);
  // TColor keeps red in its low byte, so the default 0xFF0000 becomes QColor(0, 0, 255), which is
  // blue.
  ApplyColor(FNVisitedCl);
  ApplyUnderline(false);
}

TInternetLabel::TInternetLabel(const QString& caption, QWidget* parent) : TInternetLabel(parent) {
  setText(caption);
}

void TInternetLabel::ApplyColor(TColor color) {
  QPalette pal = palette();
  pal.setColor(QPalette::WindowText, TColorToQColor(color));
  setPalette(pal);
}

void TInternetLabel::ApplyUnderline(bool underline) {
  QFont f = font();
  f.setUnderline(underline);
  setFont(f);
}

void TInternetLabel::SetAbout(bool value) {
  if (value) ShowPlainMessage("Internet Label 2.0");
  FAbout = false;
}

void TInternetLabel::SetLink(const std::string& value) {
  FLink = value;
  if (FAutoHint) setToolTip(QString::fromStdString(value));
}

void TInternetLabel::SetVisited(bool value) {
  FVisited = value;
  ApplyColor(FVisited ? FVisitedCl : FNVisitedCl);
}

void TInternetLabel::SetVisitedColor(TColor value) {
  FVisitedCl = value;
  // During hover the new colour is only stored; leaveEvent applies it later.
  if (FVisited && !FMouseOver) ApplyColor(FVisitedCl);
}

void TInternetLabel::SetNotVisitedColor(TColor value) {
  FNVisitedCl = value;
  if (!FVisited && !FMouseOver) ApplyColor(FNVisitedCl);
}

void TInternetLabel::SetOverColor(TColor value) {
  FOverCl = value;
  if (FMouseOver) ApplyColor(FOverCl);
}

bool TInternetLabel::CanActivateLink() {
  bool canActivate = !FLink.empty();
  if (OnLinkActivating) OnLinkActivating(this, canActivate);
  return canActivate;
}

void TInternetLabel::Visit() {
  if (!CanActivateLink()) return;
  // The result overwrites the flag both ways: a target that fails to open also clears an earlier
  // visited mark.
  SetVisited(DesktopServices().OpenTarget(FLink));
}

void TInternetLabel::enterEvent(QEnterEvent* event) {
  QLabel::enterEvent(event);
  FMouseOver = true;
  ApplyColor(FOverCl);
  ApplyUnderline(true);
  if (OnMouseEnter) OnMouseEnter(this);
}

void TInternetLabel::leaveEvent(QEvent* event) {
  QLabel::leaveEvent(event);
  FMouseOver = false;
  ApplyUnderline(false);
  ApplyColor(FVisited ? FVisitedCl : FNVisitedCl);
  if (OnMouseLeave) OnMouseLeave(this);
}

void TInternetLabel::mousePressEvent(QMouseEvent* event) {
  QLabel::mousePressEvent(event);
  if (event->button() == Qt::LeftButton) FPressed = true;
}

// A click is a left press and release on the label, as with a button.
void TInternetLabel::mouseReleaseEvent(QMouseEvent* event) {
  QLabel::mouseReleaseEvent(event);
  if (event->button() != Qt::LeftButton) return;
  const bool click = FPressed && rect().contains(event->position().toPoint());
  // Cleared before the handlers run, and also for a release outside, so a stale press cannot pair
  // with a later release.
  FPressed = false;
  if (!click) return;
  // The click handler may close the form that holds the label.
  QPointer<TInternetLabel> self(this);
  if (OnClick) OnClick(this);
  if (self) Visit();
}

}  // namespace vexil
