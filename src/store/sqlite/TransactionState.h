#pragma once

// What the store has open on its connection: its own transactions (nested, counted) and the
// recording's group snapshot. The writes keep it; the lookups read it, since inside either the
// catalogue is seen as it stood when that began.
struct TransactionState
{
    int depth = 0;              // the store's own transactions open (inTransaction)
    bool groupSnapshot = false; // the recording's group holds a read transaction
};
