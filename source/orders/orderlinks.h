// Connects the order data to the site's external database: the order window's print,
// next-order and delete hooks, the data module's notice of a new current order, and the error
// log's lines for the module. Without a link window nothing is connected and every hook keeps
// its neutral default. GUI thread only.
#pragma once

class TDataM;
class TFormCommunicate;
class TFormOrderText;

void LinkOrdersToDatabase(TFormOrderText *orders, TDataM *data, TFormCommunicate *link);
