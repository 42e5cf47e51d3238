#pragma once
// The whole message core in one include.

#include "messages/Foreground.h"
#include "messages/InputIdle.h"
#include "messages/MessageNumbers.h"
#include "messages/MessageQueue.h"
#include "messages/ModalLoop.h"
#include "messages/RegisteredMessages.h"
#include "messages/SendMessage.h"
#include "messages/Timer.h"
#include "messages/Window.h"
#include "messages/WindowTypes.h"
