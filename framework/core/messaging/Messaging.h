#pragma once
// The information-element message encoding: messages, IEs, fields, IE
// arrays, field arrays, enumeration fields and message fields.
#include "framework/core/messaging/Coding.h"
#include "framework/core/messaging/Construction.h"
#include "framework/core/messaging/FieldArray.h"
#include "framework/core/messaging/Fields.h"
#include "framework/core/messaging/IE.h"
#include "framework/core/messaging/IEArray.h"
#include "framework/core/messaging/IEHash.h"
#include "framework/core/messaging/Message.h"
#include "framework/core/messaging/MessageField.h"
