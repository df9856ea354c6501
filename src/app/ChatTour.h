#pragma once
// The tour's walk through the customer-service chat, opened from the message centre:
// the rows the responder's answers make (time, text, menu, cards, rating invitation),
// the face and more panels, the canned questions and the rating screen, photographed
// as "chat-*". Needs the chat server; without one it does nothing.

#include "app/HomeTour.h"

namespace kvn {

class MessageViewController;

// `centre` is the message centre on screen; the walk ends back on it.
bool tourChat(MessageViewController& centre, const TourCamera& camera);

}  // namespace kvn
