#pragma once

// Everything the windows use of the platform layer.
#include "platform/application.h"
#include "platform/bold_text.h"
#include "platform/controls.h"
#include "platform/dialogs.h"
#include "platform/events.h"
#include "platform/fonts.h"
#include "platform/forms.h"
#include "platform/graphics.h"
#include "platform/prompts.h"
