#include "widgets/component.h"

#include "widgets/qtwidgets.h"

namespace platform {

Component::Component(Native* native) : native_(native) { native_->component_ = this; }

// A plain Qt object stands for the component, a child of the owner's.
Component::Component(Component* owner)
    : Component(Native::For(new QObject(Native::ObjectOf(owner)))) {}

Component::~Component() {
  if (native_ == nullptr) return;  // its object is going, and takes it along
  Native* native = native_;
  native_ = nullptr;
  native->component_ = nullptr;
  delete native->object_;
}

Native::~Native() {
  // The object goes first: the component goes with it.
  if (component_ == nullptr) return;
  Component* component = component_;
  component_ = nullptr;
  component->native_ = nullptr;
  delete component;
}

QObject* Native::ObjectOf(const Component* component) {
  return component != nullptr && component->native_ != nullptr ? component->native_->object_
                                                               : nullptr;
}

}  // namespace platform
