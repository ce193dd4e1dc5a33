/*
 * Writes enumeration values to a stream as their bare enumerator names, for GoogleTest to use in
 * its messages. Apart from Property, which hands over to propertyName, each overload is a switch
 * that writes one name and returns. A value that matches no case drops out of the switch and is
 * written as the type's name with its number, so a bad cast still shows in a failure message. The
 * overloads share no state and can be called in any order.
 */
#include "tests/support/print_values.h"

#include <ostream>

namespace rt {

void PrintTo(Orientation value, std::ostream* out) {
  // There is no default case, so a compiler with switch warnings on can point out an enumerator
  // added without a name here. A value of 99, which no case matches, would print as
  // "Orientation(99)".
  switch (value) {
    case Orientation::Upright: *out << "Upright"; return;
    case Orientation::UpsideDown: *out << "UpsideDown"; return;
    case Orientation::RotatedLeft: *out << "RotatedLeft"; return;
    case Orientation::RotatedRight: *out << "RotatedRight"; return;
    case Orientation::Unknown: *out << "Unknown"; return;
  }
  *out << "Orientation(" << static_cast<int>(value) << ")";
}

// A new event type needs its own case here, or it shows only as a number such as "EventType(99)".
void PrintTo(EventType value, std::ostream* out) {
  switch (value) {
    case EventType::TouchDown: *out << "TouchDown"; return;
    case EventType::TouchUp: *out << "TouchUp"; return;
    case EventType::TouchMove: *out << "TouchMove"; return;
    case EventType::RollOut: *out << "RollOut"; return;
    case EventType::Wheel: *out << "Wheel"; return;
    case EventType::FocusIn: *out << "FocusIn"; return;
    case EventType::FocusOut: *out << "FocusOut"; return;
    case EventType::Change: *out << "Change"; return;
  }
  *out << "EventType(" << static_cast<int>(value) << ")";
}

// The text comes from the runtime's own table of names, so it follows that spelling: ScaleX prints
// as "scaleX", not as the enumerator is written.
void PrintTo(Property value, std::ostream* out) { *out << propertyName(value); }

void PrintTo(TextAlign value, std::ostream* out) {
  switch (value) {
    case TextAlign::Left: *out << "Left"; return;
    case TextAlign::Center: *out << "Center"; return;
    case TextAlign::Right: *out << "Right"; return;
    case TextAlign::Justify: *out << "Justify"; return;
  }
  *out << "TextAlign(" << static_cast<int>(value) << ")";
}

}  // namespace rt

namespace rt::headless {

// State is nested in RecordedRequest, and lookup goes by the namespace around that class, so the
// overload belongs in rt::headless.
void PrintTo(RecordedRequest::State value, std::ostream* out) {
  switch (value) {
    case RecordedRequest::State::Pending: *out << "Pending"; return;
    case RecordedRequest::State::Answered: *out << "Answered"; return;
    case RecordedRequest::State::Failed: *out << "Failed"; return;
    case RecordedRequest::State::Cancelled: *out << "Cancelled"; return;
  }
  *out << "State(" << static_cast<int>(value) << ")";
}

}  // namespace rt::headless

namespace rt::sdl {

void PrintTo(FontRole value, std::ostream* out) {
  switch (value) {
    case FontRole::Main: *out << "Main"; return;
    case FontRole::Fallback: *out << "Fallback"; return;
  }
  *out << "FontRole(" << static_cast<int>(value) << ")";
}

}  // namespace rt::sdl

namespace tonvika {

void PrintTo(KeyColour value, std::ostream* out) {
  switch (value) {
    case KeyColour::White: *out << "White"; return;
    case KeyColour::Black: *out << "Black"; return;
  }
  *out << "KeyColour(" << static_cast<int>(value) << ")";
}

// The names leave out the enclosing class: Root::Step::StartUp prints as "StartUp", and an
// unmatched value as "Step(99)", without "Root".
void PrintTo(Root::Step value, std::ostream* out) {
  switch (value) {
    case Root::Step::StartUp: *out << "StartUp"; return;
    case Root::Step::PassThrough: *out << "PassThrough"; return;
    case Root::Step::FirstRunGate: *out << "FirstRunGate"; return;
    case Root::Step::PortraitFace: *out << "PortraitFace"; return;
    case Root::Step::LandscapeFace: *out << "LandscapeFace"; return;
  }
  *out << "Step(" << static_cast<int>(value) << ")";
}

}  // namespace tonvika

namespace tonvika::net {

// This one cannot move up beside the tonvika printers: argument-dependent lookup for a type in
// tonvika::net does not search the enclosing namespace.
void PrintTo(ListStatus value, std::ostream* out) {
  switch (value) {
    case ListStatus::Records: *out << "Records"; return;
    case ListStatus::NotJson: *out << "NotJson"; return;
    case ListStatus::NotArray: *out << "NotArray"; return;
  }
  *out << "ListStatus(" << static_cast<int>(value) << ")";
}

}  // namespace tonvika::net
