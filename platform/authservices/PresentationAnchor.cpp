/*
 * Makes windows through the private constructor, so create() is the only way to get one.
 */
#include "vornik/platform/authservices/PresentationAnchor.h"

namespace vornik::platform::authservices {

std::shared_ptr<Window> Window::create() { return std::shared_ptr<Window>(new Window()); }

}  // namespace vornik::platform::authservices
