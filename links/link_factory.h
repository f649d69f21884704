#pragma once
// The factory the desk gives the order manager: it makes the real links.
#include <memory>

#include "engine/link_interfaces.h"

std::shared_ptr<ILinkFactory> MakeRealLinkFactory();
