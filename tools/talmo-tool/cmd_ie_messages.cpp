// Makes the client-server messages known to talmo-tool ie-decode by their
// class names (ie-decode --type CQuennixAndConnectionServerMessage FILE).
#include <memory>

#include "framework/messaging/MessageTypes.h"
#include "protocol/messages/QuennixAndConnectionServerMessage.h"
#include "protocol/messages/UserServerMessageNG.h"
#include "protocol/messages/VerificationServerV2Message.h"

namespace {

using Tav::Ng::Messaging::CMessage;
using Tav::Ng::Messaging::CMessageTypeRegistrar;

template <class M>
std::unique_ptr<CMessage> Create() {
    return std::make_unique<M>();
}

const CMessageTypeRegistrar registrars[] = {
    {"CQuennixAndConnectionServerMessage", &Create<CQuennixAndConnectionServerMessage>},
    {"CUserNotificationClientMessage", &Create<CUserNotificationClientMessage>},
    {"CUserServerMessageNG", &Create<CUserServerMessageNG>},
    {"CVerificationServerV2Message", &Create<CVerificationServerV2Message>},
    {"CUserAccountMessage", &Create<CUserAccountMessage>},
    {"CPelbPortalMessage", &Create<Tav::Pelb::Portal::_Private::CPelbPortalMessage>},
    {"CChatMessage", &Create<CChatMessage>},
    {"CCallControlMessage", &Create<CCallControlMessage>},
    {"CSimpleCallControlMessage", &Create<CSimpleCallControlMessage>},
    {"CAdditionalCallControlVoipBearerMessage", &Create<CAdditionalCallControlVoipBearerMessage>},
    {"CAdditionalTavVoipSignalingMessage", &Create<CAdditionalTavVoipSignalingMessage>},
    {"CPhone2PhoneMessage", &Create<CPhone2PhoneMessage>},
    {"CLocationMessage", &Create<CLocationMessage>},
    {"CSmsMessage", &Create<CSmsMessage>},
    {"GsmProxyMessage", &Create<GsmProxyMessage>},
};

}  // namespace
