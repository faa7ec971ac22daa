/*
 * Holds contacts by row id together with the record that was delivered. A row matches only while
 * both the id and the contents agree, and removeFrom later retries deleting them from the
 * database.
 */
#include "upload/AwaitingRemoval.h"

#include "store/ContactStore.h"

namespace {

bool sameContact(const ContactRecord &a, const ContactRecord &b)
{
    return a.datetime == b.datetime && a.from == b.from && a.to == b.to && a.frequency == b.frequency &&
           a.mode == b.mode && a.RSTRecv == b.RSTRecv && a.RSTSent == b.RSTSent && a.EXCRecv == b.EXCRecv &&
           a.EXCSent == b.EXCSent && a.operatorCall == b.operatorCall && a.grid == b.grid;
}

} // namespace

bool AwaitingRemoval::contains(const StoredContact &stored) const
{
    const auto found = m_contacts.constFind(stored.id);
    // Eleven fields are compared, so a reused id that now holds another contact does not match.
    return found != m_contacts.cend() && sameContact(*found, stored.contact);
}

bool AwaitingRemoval::removeFrom(Database &db, QString *error)
{
    for (auto each = m_contacts.begin(); each != m_contacts.end();) {
        try {
            // The row is deleted only if it is unchanged. An entry leaves the set only after this
            // call returns without throwing.
            ContactStore::removeUnchanged(db, {each.key(), each.value()});
        } catch (const DatabaseError &failure) {
            if (error)
                *error = failure.message();
            return false;
        }
        each = m_contacts.erase(each);
    }
    return true;
}
