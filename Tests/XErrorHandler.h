#pragma once

namespace editortest
{
// Lets failed X requests pass, as hosts do (see XErrorHandler.cpp).
void ignoreXErrorsAsHostsDo();
} // namespace editortest
