#pragma once
// The one place the binding includes node-addon-api, so every file sees the same settings.
#ifndef NAPI_VERSION
#define NAPI_VERSION 8
#endif
#include <napi.h>
