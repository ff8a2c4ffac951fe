/*
 * brovix_guard: what a staff login may not do to the server, beyond what privileges say.
 *
 * A staff session is one whose current user is a member of brovix_staff, neither a member of
 * brovix_owner nor a superuser. A SECURITY DEFINER routine runs as its owner, so the database's
 * own routines keep their powers; SET ROLE to a role outside the staff leaves the login a staff
 * login all the same.
 *
 * In a staff session:
 *   - LOCK TABLE is refused in the modes above ROW EXCLUSIVE (the weaker ones are what the
 *     login's own reads and writes take anyway);
 *   - statement_timeout, lock_timeout, idle_in_transaction_session_timeout and
 *     idle_session_timeout may only be made stricter, or set back to a value the session had:
 *     SET, set_config, a routine's SET clause and the startup packet's options alike;
 *   - the login's own role is not altered (password, VALID UNTIL, RENAME), no role's or
 *     database's session defaults are set, and no password is set at all: passwords change
 *     through bvx_user.change_password, which runs as its owner.
 *
 * Loaded through shared_preload_libraries (tools/bxdb init). The database works without it.
 */
#include "postgres.h"

#include "access/genam.h"
#include "access/htup_details.h"
#include "access/parallel.h"
#include "access/stratnum.h"
#include "access/table.h"
#include "access/xact.h"
#include "catalog/pg_db_role_setting.h"
#include "catalog/pg_type.h"
#include "commands/user.h"
#include "fmgr.h"
#include "miscadmin.h"
#include "nodes/parsenodes.h"
#include "storage/lockdefs.h"
#include "tcop/utility.h"
#include "utils/acl.h"
#include "utils/array.h"
#include "utils/builtins.h"
#include "utils/fmgroids.h"
#include "utils/guc.h"
#include "utils/guc_tables.h"
#include "utils/rel.h"

PG_MODULE_MAGIC;

void _PG_init(void);

#define STAFF_ROLE "brovix_staff"
#define OWNER_ROLE "brovix_owner"
#define PASSWORD_ROUTINE "bvx_user.change_password"

static ProcessUtility_hook_type prev_utility = NULL;
static check_password_hook_type prev_check_password = NULL;
static bool guard_active = true;

/* ---- who is asking ---- */

static bool
member_of(Oid member, const char *role_name)
{
	Oid role = get_role_oid(role_name, true);

	return OidIsValid(role) && OidIsValid(member) && is_member_of_role_nosuper(member, role);
}

static bool
staff_session(void)
{
	Oid current;
	Oid session;

	/* Parallel workers replay the leader's settings, which were checked there. */
	if (!IsTransactionState() || IsParallelWorker() || InitializingParallelWorker)
		return false;
	current = GetUserId();
	if (!OidIsValid(current) || superuser_arg(current) || member_of(current, OWNER_ROLE))
		return false;
	if (member_of(current, STAFF_ROLE))
		return true;
	/* A routine running as its owner is the owner's work; SET ROLE is still the login's. */
	if (InLocalUserIdChange())
		return false;
	session = GetSessionUserId();
	return OidIsValid(session) && !superuser_arg(session) && member_of(session, STAFF_ROLE);
}

/* ---- the session limits ---- */

typedef struct LimitVar
{
	const char *name;
	struct config_int *conf;
	GucIntCheckHook next_check;
} LimitVar;

enum
{
	LIMIT_STATEMENT,
	LIMIT_LOCK,
	LIMIT_IDLE_IN_TRANSACTION,
	LIMIT_IDLE_SESSION,
	LIMIT_COUNT
};

static LimitVar limits[LIMIT_COUNT] = {
	[LIMIT_STATEMENT] = {"statement_timeout", NULL, NULL},
	[LIMIT_LOCK] = {"lock_timeout", NULL, NULL},
	[LIMIT_IDLE_IN_TRANSACTION] = {"idle_in_transaction_session_timeout", NULL, NULL},
	[LIMIT_IDLE_SESSION] = {"idle_session_timeout", NULL, NULL},
};

/* Whether a time-out gives no more time than the limit; 0 is no time-out at all. */
static bool
within(int value, int limit)
{
	if (limit == 0)
		return true;
	return value != 0 && value <= limit;
}

/* The value a role or database setting stored in pg_db_role_setting gives the variable. */
static bool
stored_setting(Oid database, Oid role, const LimitVar *lv, int *value)
{
	Relation rel;
	ScanKeyData keys[2];
	SysScanDesc scan;
	HeapTuple tuple;
	bool found = false;

	rel = table_open(DbRoleSettingRelationId, AccessShareLock);
	ScanKeyInit(&keys[0], Anum_pg_db_role_setting_setdatabase, BTEqualStrategyNumber, F_OIDEQ,
				ObjectIdGetDatum(database));
	ScanKeyInit(&keys[1], Anum_pg_db_role_setting_setrole, BTEqualStrategyNumber, F_OIDEQ,
				ObjectIdGetDatum(role));
	scan = systable_beginscan(rel, DbRoleSettingDatidRolidIndexId, true, NULL, 2, keys);
	tuple = systable_getnext(scan);
	if (HeapTupleIsValid(tuple))
	{
		bool isnull;
		Datum config = heap_getattr(tuple, Anum_pg_db_role_setting_setconfig, RelationGetDescr(rel), &isnull);

		if (!isnull)
		{
			Datum *items;
			bool *nulls;
			int count;

			deconstruct_array(DatumGetArrayTypeP(config), TEXTOID, -1, false, TYPALIGN_INT,
							  &items, &nulls, &count);
			for (int i = 0; i < count && !found; i++)
			{
				char *item;
				char *eq;

				if (nulls[i])
					continue;
				item = TextDatumGetCString(items[i]);
				eq = strchr(item, '=');
				if (eq == NULL)
					continue;
				*eq = '\0';
				if (pg_strcasecmp(item, lv->name) == 0)
					found = parse_int(eq + 1, value, lv->conf->gen.flags, NULL);
			}
		}
	}
	systable_endscan(scan);
	table_close(rel, AccessShareLock);
	return found;
}

/*
 * The limit a login starts with: the startup packet's options are applied before the role's and
 * the database's settings and would override them, so they are held against those settings, in
 * the order the server applies them.
 */
static int
startup_limit(const LimitVar *lv)
{
	const Oid role = GetSessionUserId();
	const Oid databases[] = {MyDatabaseId, InvalidOid, MyDatabaseId, InvalidOid};
	const Oid roles[] = {role, role, InvalidOid, InvalidOid};
	int value;

	for (int i = 0; i < (int) lengthof(roles); i++)
		if (stored_setting(databases[i], roles[i], lv, &value))
			return value;
	return *lv->conf->variable;
}

/* A value the session had already, or a stricter one: the current, reset and stacked values. */
static bool
value_allowed(const LimitVar *lv, int value, GucSource source)
{
	const struct config_int *conf = lv->conf;

	if (source == PGC_S_CLIENT)
		return within(value, startup_limit(lv));
	if (within(value, *conf->variable) || within(value, conf->reset_val))
		return true;
	for (const GucStack *s = conf->gen.stack; s != NULL; s = s->prev)
	{
		if (within(value, s->prior.val.intval))
			return true;
		if (s->state == GUC_SET_LOCAL && within(value, s->masked.val.intval))
			return true;
	}
	return false;
}

static bool
check_limit(LimitVar *lv, int *newval, void **extra, GucSource source)
{
	if (lv->next_check && !lv->next_check(newval, extra, source))
		return false;
	/* Defaults, the file, role and database settings (made by an owner), and tests of values. */
	if (source < PGC_S_CLIENT || source == PGC_S_OVERRIDE || source == PGC_S_TEST)
		return true;
	if (!staff_session() || value_allowed(lv, *newval, source))
		return true;
	GUC_check_errcode(ERRCODE_INSUFFICIENT_PRIVILEGE);
	GUC_check_errmsg("%s is a limit of staff logins and cannot be raised by them", lv->name);
	GUC_check_errdetail("A staff session may only make its time-outs stricter.");
	GUC_check_errhint("Long work raises its limits through the database's routines (bvx_session.set_work_limits).");
	return false;
}

static bool
check_statement_limit(int *newval, void **extra, GucSource source)
{
	return check_limit(&limits[LIMIT_STATEMENT], newval, extra, source);
}

static bool
check_lock_limit(int *newval, void **extra, GucSource source)
{
	return check_limit(&limits[LIMIT_LOCK], newval, extra, source);
}

static bool
check_idle_in_transaction_limit(int *newval, void **extra, GucSource source)
{
	return check_limit(&limits[LIMIT_IDLE_IN_TRANSACTION], newval, extra, source);
}

static bool
check_idle_session_limit(int *newval, void **extra, GucSource source)
{
	return check_limit(&limits[LIMIT_IDLE_SESSION], newval, extra, source);
}

static void
install_limit_checks(void)
{
	static const GucIntCheckHook checks[LIMIT_COUNT] = {
		[LIMIT_STATEMENT] = check_statement_limit,
		[LIMIT_LOCK] = check_lock_limit,
		[LIMIT_IDLE_IN_TRANSACTION] = check_idle_in_transaction_limit,
		[LIMIT_IDLE_SESSION] = check_idle_session_limit,
	};
	struct config_generic **vars = get_guc_variables();
	const int count = GetNumConfigOptions();

	for (int l = 0; l < LIMIT_COUNT; l++)
	{
		for (int i = 0; i < count && limits[l].conf == NULL; i++)
			if (vars[i]->vartype == PGC_INT && pg_strcasecmp(vars[i]->name, limits[l].name) == 0)
				limits[l].conf = (struct config_int *) vars[i];
		if (limits[l].conf == NULL)
			elog(ERROR, "brovix_guard: the server has no integer setting %s", limits[l].name);
		limits[l].next_check = limits[l].conf->check_hook;
		limits[l].conf->check_hook = checks[l];
	}
}

/* ---- statements ---- */

static bool
own_role(const RoleSpec *who)
{
	Oid role;

	if (who == NULL)
		return false;
	switch (who->roletype)
	{
		case ROLESPEC_CURRENT_ROLE:
		case ROLESPEC_CURRENT_USER:
		case ROLESPEC_SESSION_USER:
			return true;
		case ROLESPEC_CSTRING:
			role = get_role_oid(who->rolename, true);
			return OidIsValid(role)
				&& (role == GetUserId() || role == GetOuterUserId() || role == GetSessionUserId());
		default:
			return false;
	}
}

/* The mode as LOCK TABLE names it. */
static const char *
lock_mode_name(LOCKMODE mode)
{
	static const char *const names[] = {
		[AccessShareLock] = "ACCESS SHARE",
		[RowShareLock] = "ROW SHARE",
		[RowExclusiveLock] = "ROW EXCLUSIVE",
		[ShareUpdateExclusiveLock] = "SHARE UPDATE EXCLUSIVE",
		[ShareLock] = "SHARE",
		[ShareRowExclusiveLock] = "SHARE ROW EXCLUSIVE",
		[ExclusiveLock] = "EXCLUSIVE",
		[AccessExclusiveLock] = "ACCESS EXCLUSIVE",
	};

	return mode > 0 && mode <= AccessExclusiveLock ? names[mode] : "?";
}

static void
refuse_own_role(void)
{
	/* errhidestmt: the statement may carry a password, which the server log must not keep. */
	ereport(ERROR,
			(errcode(ERRCODE_INSUFFICIENT_PRIVILEGE),
			 errmsg("a staff login cannot alter its own role"),
			 errdetail("Its password changes through %s; its session settings are an administrator's.",
					   PASSWORD_ROUTINE),
			 errhidestmt(true)));
}

static void
guard_utility(PlannedStmt *pstmt, const char *queryString, bool readOnlyTree,
			  ProcessUtilityContext context, ParamListInfo params, QueryEnvironment *queryEnv,
			  DestReceiver *dest, QueryCompletion *qc)
{
	Node *stmt = pstmt->utilityStmt;

	switch (nodeTag(stmt))
	{
		case T_LockStmt:
			if (((LockStmt *) stmt)->mode > RowExclusiveLock && staff_session())
				ereport(ERROR,
						(errcode(ERRCODE_INSUFFICIENT_PRIVILEGE),
						 errmsg("explicit locks are not allowed; a staff login locks rows only (SELECT ... FOR UPDATE)"),
						 errdetail("LOCK TABLE in %s mode would hold the table against other sessions.",
								   lock_mode_name(((LockStmt *) stmt)->mode))));
			break;
		case T_AlterRoleStmt:
			if (staff_session() && own_role(((AlterRoleStmt *) stmt)->role))
				refuse_own_role();
			break;
		case T_RenameStmt:
			if (((RenameStmt *) stmt)->renameType == OBJECT_ROLE && staff_session())
			{
				RoleSpec renamed = {.type = T_RoleSpec, .roletype = ROLESPEC_CSTRING,
									.rolename = ((RenameStmt *) stmt)->subname, .location = -1};

				if (own_role(&renamed))
					refuse_own_role();
			}
			break;
		case T_AlterRoleSetStmt:
			if (staff_session())
				ereport(ERROR,
						(errcode(ERRCODE_INSUFFICIENT_PRIVILEGE),
						 errmsg("a staff login cannot set a role's session defaults"),
						 errdetail("The session settings of logins are an administrator's.")));
			break;
		case T_AlterDatabaseSetStmt:
			if (staff_session())
				ereport(ERROR,
						(errcode(ERRCODE_INSUFFICIENT_PRIVILEGE),
						 errmsg("a staff login cannot set a database's session defaults"),
						 errdetail("The session settings of logins are an administrator's.")));
			break;
		default:
			break;
	}
	if (prev_utility)
		prev_utility(pstmt, queryString, readOnlyTree, context, params, queryEnv, dest, qc);
	else
		standard_ProcessUtility(pstmt, queryString, readOnlyTree, context, params, queryEnv, dest, qc);
}

/* ---- passwords ---- */

static void
guard_check_password(const char *username, const char *shadow_pass, PasswordType password_type,
					 Datum validuntil_time, bool validuntil_null)
{
	if (prev_check_password)
		prev_check_password(username, shadow_pass, password_type, validuntil_time, validuntil_null);
	/* Clear text and pre-made verifiers alike: the routine applies the rules and stamps the change. */
	if (staff_session())
		ereport(ERROR,
				(errcode(ERRCODE_INSUFFICIENT_PRIVILEGE),
				 errmsg("a staff login sets no password; passwords change through %s", PASSWORD_ROUTINE),
				 errhidestmt(true)));
}

void
_PG_init(void)
{
	DefineCustomBoolVariable("brovix_guard.active",
							 "Shows that the staff sessions' guard is loaded.",
							 NULL, &guard_active, true, PGC_INTERNAL,
							 GUC_NOT_IN_SAMPLE | GUC_DISALLOW_IN_FILE, NULL, NULL, NULL);
	MarkGUCPrefixReserved("brovix_guard");

	install_limit_checks();

	prev_utility = ProcessUtility_hook;
	ProcessUtility_hook = guard_utility;
	prev_check_password = check_password_hook;
	check_password_hook = guard_check_password;
}
