/*
 * Serves the emulator's image, instance spec, quota and workspace actions from four in-memory
 * Collections. Each collection is configured with its id key, id prefix and default sort. Every
 * action reads a StoreCall (path values, query, raw body, caller) and returns a StoreAnswer that
 * is either an error status, code and message, or a JSON body. LoadSeed refills the collections,
 * and saving an image from a pod checks the pod against the JobStore. Quotas and workspaces depend
 * on each other: a new workspace copies the quota it binds, and a quota bound to any workspace
 * cannot be deleted.
 */
#include "image_quota_store.h"

#include <string_view>
#include <utility>
#include <vector>

namespace oxt::emulator {
namespace {

StoreAnswer Error(int status, std::string code, std::string message) {
  StoreAnswer a;
  a.status = status;
  a.code = std::move(code);
  a.message = std::move(message);
  return a;
}

StoreAnswer Invalid(std::string message) {
  return Error(400, "InvalidParameter", std::move(message));
}

// Only the body is set; the status keeps StoreAnswer's default.
StoreAnswer Ok(json::Object body) {
  StoreAnswer a;
  a.body = std::move(body);
  return a;
}

// Builds a one-key answer, such as {"QuotaId": "quota-…"}.
StoreAnswer OkWith(std::string_view key, std::string value) {
  json::Object body;
  body.Set(std::string(key), std::move(value));
  return Ok(std::move(body));
}

// The request body as an object; an empty body counts as {}.
Result<json::Object> BodyObject(const std::string& text) {
  if (text.empty()) return json::Object{};
  auto parsed = json::Parse(text);
  if (!parsed || !parsed->IsObject()) {
    return Fail("The request body must be a JSON object.", ErrorKind::kValidation);
  }
  return parsed->AsObject();
}

// A missing path key gives "", and the lookups that follow then report the item as not found.
std::string PathValue(const StoreCall& call, const std::string& key) {
  auto it = call.path.find(key);
  return it == call.path.end() ? std::string() : it->second;
}

// Listing parameters; without PageSize a listing that the client does not
// page (images) answers everything.
Result<CollectionQuery> ListQuery(const StoreCall& call, bool paged) {
  // A page_size of 0 lists everything. An unpaged family still honours a PageSize the caller gives
  // explicitly.
  auto q = ListQueryFrom(call.query);
  if (!q) return q;
  if (!paged && !call.query.contains("PageSize")) q->page_size = 0;
  return q;
}

// The answer has the shape {items_key: [...], "TotalCount": n}. The total counts all matches, not
// just the items on the page.
StoreAnswer Page(const char* items_key, CollectionPage page) {
  json::Object body;
  body.Set(items_key, json::Value(std::move(page.items)));
  body.Set("TotalCount", page.total_count);
  return Ok(std::move(body));
}

bool OneOf(std::string_view value, std::initializer_list<std::string_view> allowed) {
  for (std::string_view a : allowed) {
    if (value == a) return true;
  }
  return false;
}

// A visibility scope, when given, must be known; WorkspaceOnly needs the
// workspace.
std::optional<StoreAnswer> CheckVisibility(const std::string& scope,
                                           const std::string& workspace_id) {
  // An empty scope is accepted here; each caller picks its own default.
  if (!scope.empty() && !OneOf(scope, {"Private", "WorkspaceOnly", "Public"})) {
    return Invalid("VisibilityScope must be Private, WorkspaceOnly or Public");
  }
  if (scope == "WorkspaceOnly" && workspace_id.empty()) {
    return Invalid("WorkspaceId is required when VisibilityScope is WorkspaceOnly");
  }
  return std::nullopt;
}

// The stored image whose ImageTag is `tag`, or "".
std::string ImageIdByTag(const Collection& images, const std::string& tag) {
  // This is a linear scan of every image, returning the first one in listing order whose tag
  // matches.
  CollectionQuery all;
  all.page_size = 0;
  for (const json::Value& v : images.List(all).items) {
    if (MemberText(v.AsObject(), "ImageTag") == tag) return MemberText(v.AsObject(), "ImageId");
  }
  return {};
}

// For example, "saved/x" becomes "<registry host>/saved/x", and the VPC form puts "vpc." in front
// of the host.
std::string Url(std::string_view path) { return std::string(kRegistryHost) + "/" + std::string(path); }
std::string VpcUrl(std::string_view path) {
  return std::string("vpc.") + kRegistryHost + "/" + std::string(path);
}

StoreAnswer QuotaNotFound(const std::string& id) {
  return Error(404, "QuotaNotFound", "quota " + id + " not found");
}

StoreAnswer WorkspaceNotFound(const std::string& id) {
  return Error(404, "WorkspaceNotFound", "workspace " + id + " not found");
}

}  // namespace

// Only a reference to jobs is kept, so the JobStore must outlive this store. New ids take the
// listed prefixes, for example "quota-". Images have no default sort.
ImageQuotaStore::ImageQuotaStore(JobStore& jobs)
    : jobs_(jobs),
      images_({.id_key = "ImageId", .id_prefix = "image-"}),
      specs_({.id_key = "InstanceType", .id_prefix = "kavo.spec-", .default_sort = "Memory"}),
      quotas_({.id_key = "QuotaId", .id_prefix = "quota-", .default_sort = "QuotaName"}),
      workspaces_({.id_key = "WorkspaceId", .id_prefix = "ws-",
                   .default_sort = "WorkspaceName"}) {}

Result<void> ImageQuotaStore::LoadSeed(const json::Value& seed) {
  const json::Object* root = seed.IfObject();
  if (root == nullptr) return Fail("the seed must be a JSON object", ErrorKind::kParse);
  // Each family is cleared before loading, so a family missing from the seed ends up empty. The
  // loop stops at the first family that fails to load, and the family's key is passed along to
  // name it in the error.
  for (auto [key, family] : {std::pair{"Images", &images_}, std::pair{"KavoSpecs", &specs_},
                             std::pair{"Quotas", &quotas_},
                             std::pair{"Workspaces", &workspaces_}}) {
    family->Clear();
    if (const json::Value* v = root->Find(key)) {
      if (auto st = family->Load(*v, key); !st) return st;
    }
  }
  return {};
}

// ---- images ----

StoreAnswer ImageQuotaStore::ListImages(const StoreCall& call) {
  // Images are unpaged by default. Each of the four query keys, when present, becomes an
  // exact-match filter.
  auto q = ListQuery(call, /*paged=*/false);
  if (!q) return Invalid(q.error().text);
  for (const char* key : {"AcceleratorType", "Framework", "ImageProviderType", "WorkspaceId"}) {
    if (auto it = call.query.find(key); it != call.query.end()) q->equals[key] = it->second;
  }
  return Page("Images", images_.List(*q));
}

StoreAnswer ImageQuotaStore::CreateImage(const StoreCall& call) {
  auto body = BodyObject(call.body);
  if (!body) return Invalid(body.error().text);
  const std::string job_id = PathValue(call, "JobId");
  const std::string pod_id = PathValue(call, "PodId");
  const std::string tag = MemberText(*body, "ImageTag");
  if (tag.empty()) return Invalid("ImageTag is required");
  // The job must exist, and the given pod must be one of its pods. Pod entries that are not
  // objects are skipped.
  auto pods = jobs_.Pods(job_id);
  if (!pods) return Error(404, "JobNotFound", "job " + job_id + " not found");
  bool found = false;
  for (const json::Value& pod : *pods) {
    if (const json::Object* o = pod.IfObject()) found = found || MemberText(*o, "PodId") == pod_id;
  }
  if (!found) return Error(404, "PodNotFound", "pod " + pod_id + " not found");
  const json::Value* shared = body->Find("IsShared");
  // Only a boolean true makes the image Public; a missing IsShared, or one that is not a boolean,
  // gives Private.
  const bool is_shared = shared != nullptr && shared->IsBool() && shared->AsBool();
  json::Object image;
  image.Set("ImageTag", tag);
  image.Set("ImageUrl", Url("saved/" + tag));
  image.Set("ImageUrlVpc", VpcUrl("saved/" + tag));
  image.Set("AuthorId", call.caller);
  image.Set("VisibilityScope", is_shared ? "Public" : "Private");
  images_.Add(std::move(image));
  return OkWith("ImageUrl", Url("saved/" + tag));
}

StoreAnswer ImageQuotaStore::CreateImageSyncJob(const StoreCall& call) {
  auto body = BodyObject(call.body);
  if (!body) return Invalid(body.error().text);
  const std::string name = MemberText(*body, "ImageName");
  const std::string source = MemberText(*body, "ImageUrl");
  std::string tag = MemberText(*body, "ImageTag");
  // The body key is spelled "WorkspaceID", but the stored record uses "WorkspaceId".
  const std::string workspace = MemberText(*body, "WorkspaceID");
  const std::string type = MemberText(*body, "ImageType");
  const std::string scope = MemberText(*body, "VisibilityScope");
  if (name.empty()) return Invalid("ImageName is required");
  if (source.empty()) return Invalid("ImageUrl is required");
  // ImageType is validated but not stored.
  if (!type.empty() && !OneOf(type, {"Public", "Private"})) {
    return Invalid("ImageType must be Public or Private");
  }
  if (auto bad = CheckVisibility(scope, workspace)) return *bad;
  if (tag.empty()) tag = "latest";
  // For example, ImageName "py" with no tag and no workspace gives the path "public/py:latest" and
  // the stored tag "py:latest".
  const std::string path = (workspace.empty() ? "public" : workspace) + "/" + name + ":" + tag;
  json::Object image;
  image.Set("ImageTag", name + ":" + tag);
  image.Set("ImageUrl", Url(path));
  image.Set("ImageUrlVpc", VpcUrl(path));
  image.Set("AuthorId", call.caller);
  image.Set("VisibilityScope", scope.empty() ? "Private" : scope);
  if (!workspace.empty()) image.Set("WorkspaceId", workspace);
  image.Set("SourceUrl", source);
  images_.Add(std::move(image));
  return OkWith("ImageUrl", Url(path));
}

// No job is recorded; the call only confirms that the image exists and echoes its id under
// "ImageID".
StoreAnswer ImageQuotaStore::CreateImageWarmUpJob(const StoreCall& call) {
  const std::string id = PathValue(call, "ImageId");
  if (images_.Find(id) == nullptr) {
    return Error(404, "ImageNotFound", "image " + id + " not found");
  }
  return OkWith("ImageID", id);
}

StoreAnswer ImageQuotaStore::DeleteImage(const StoreCall& call) {
  auto body = BodyObject(call.body);
  if (!body) return Invalid(body.error().text);
  const std::string tag = MemberText(*body, "ImageTag");
  if (tag.empty()) return Invalid("ImageTag is required");
  const std::string id = ImageIdByTag(images_, tag);
  if (id.empty()) return Error(404, "ImageNotFound", "image " + tag + " not found");
  // The URL is read before Remove, because the record is gone afterwards.
  const std::string url = MemberText(*images_.Find(id), "ImageUrl");
  images_.Remove(id);
  return OkWith("ImageUrl", url);
}

// This is an upsert keyed by tag: an existing image with the same tag is updated, and otherwise a
// new one is added. The URL is built from the tag alone, without a "saved/" or workspace path.
StoreAnswer ImageQuotaStore::SyncImage(const StoreCall& call) {
  auto body = BodyObject(call.body);
  if (!body) return Invalid(body.error().text);
  const std::string tag = MemberText(*body, "ImageTag");
  const std::string author = MemberText(*body, "AuthorId");
  const std::string workspace = MemberText(*body, "WorkspaceId");
  std::string scope = MemberText(*body, "VisibilityScope");
  if (tag.empty()) return Invalid("ImageTag is required");
  if (auto bad = CheckVisibility(scope, workspace)) return *bad;
  // Without an author the image is public.
  if (scope.empty()) scope = author.empty() ? "Public" : "Private";
  json::Object image;
  image.Set("ImageTag", tag);
  image.Set("ImageUrl", Url(tag));
  image.Set("ImageUrlVpc", VpcUrl(tag));
  image.Set("VisibilityScope", scope);
  if (!author.empty()) image.Set("AuthorId", author);
  if (!workspace.empty()) image.Set("WorkspaceId", workspace);
  if (const std::string id = ImageIdByTag(images_, tag); !id.empty()) {
    images_.Update(id, image);
  } else {
    images_.Add(std::move(image));
  }
  return OkWith("ImageUrl", Url(tag));
}

StoreAnswer ImageQuotaStore::ListKavoSpecs(const StoreCall& call) {
  // Specs are paged, and their default sort is Memory.
  auto q = ListQuery(call, /*paged=*/true);
  if (!q) return Invalid(q.error().text);
  if (auto it = call.query.find("AcceleratorType"); it != call.query.end()) {
    q->equals["AcceleratorType"] = it->second;
  }
  CollectionPage page = specs_.List(*q);
  // The stamps the collection keeps are not members of an instance type record.
  for (json::Value& spec : page.items) {
    if (json::Object* o = spec.IfObject()) {
      o->Erase("GmtCreateTime");
      o->Erase("GmtModifyTime");
    }
  }
  return Page("KavoSpecs", std::move(page));
}

// ---- quotas ----

StoreAnswer ImageQuotaStore::CreateQuota(const StoreCall& call) {
  auto body = BodyObject(call.body);
  if (!body) return Invalid(body.error().text);
  const std::string name = MemberText(*body, "QuotaName");
  if (name.empty()) return Invalid("QuotaName is required");
  // Names are kept unique by an exact-match listing run before Add.
  CollectionQuery same;
  same.page_size = 0;
  same.equals["QuotaName"] = name;
  if (quotas_.List(same).total_count > 0) {
    return Error(400, "QuotaNameExists", "a quota named " + name + " exists already");
  }
  const json::Value* detail = body->Find("QuotaDetail");
  if (detail != nullptr && !detail->IsObject()) return Invalid("QuotaDetail must be an object");
  json::Object quota;
  quota.Set("QuotaName", name);
  quota.Set("QuotaType", MemberText(*body, "QuotaType"));
  quota.Set("ClusterId", "cluster-local");
  quota.Set("ClusterName", "oxt-emulator");
  // QuotaDetail, which must be an object when present, becomes TotalQuota, with {} as the default.
  // Usage starts at zero.
  quota.Set("TotalQuota", detail != nullptr ? *detail : json::Value(json::Object{}));
  json::Object used;
  used.Set("CPU", "0");
  used.Set("GPU", "0");
  used.Set("Memory", "0Gi");
  quota.Set("UsedQuota", json::Value(std::move(used)));
  return OkWith("QuotaId", quotas_.Add(std::move(quota)));
}

StoreAnswer ImageQuotaStore::GetQuota(const StoreCall& call) {
  const std::string id = PathValue(call, "QuotaId");
  const json::Object* quota = quotas_.Find(id);
  if (quota == nullptr) return QuotaNotFound(id);
  return Ok(*quota);
}

StoreAnswer ImageQuotaStore::ListQuotas(const StoreCall& call) {
  auto q = ListQuery(call, /*paged=*/true);
  if (!q) return Invalid(q.error().text);
  return Page("Quotas", quotas_.List(*q));
}

// Existence is checked before the body is parsed, so an unknown id gets 404 even when the body is
// bad. An empty QuotaName leaves the name unchanged, while QuotaType is copied whatever its type.
StoreAnswer ImageQuotaStore::UpdateQuota(const StoreCall& call) {
  const std::string id = PathValue(call, "QuotaId");
  if (quotas_.Find(id) == nullptr) return QuotaNotFound(id);
  auto body = BodyObject(call.body);
  if (!body) return Invalid(body.error().text);
  json::Object changes;
  if (const std::string name = MemberText(*body, "QuotaName"); !name.empty()) {
    changes.Set("QuotaName", name);
  }
  if (const json::Value* type = body->Find("QuotaType")) changes.Set("QuotaType", *type);
  if (const json::Value* detail = body->Find("QuotaDetail")) {
    if (!detail->IsObject()) return Invalid("QuotaDetail must be an object");
    changes.Set("TotalQuota", *detail);
  }
  quotas_.Update(id, changes);
  return OkWith("QuotaId", id);
}

StoreAnswer ImageQuotaStore::DeleteQuota(const StoreCall& call) {
  const std::string id = PathValue(call, "QuotaId");
  if (quotas_.Find(id) == nullptr) return QuotaNotFound(id);
  CollectionQuery all;
  all.page_size = 0;
  // Every workspace's bound Quotas list is scanned. The error names the first workspace found to
  // hold the quota.
  for (const json::Value& w : workspaces_.List(all).items) {
    const json::Value* bound = w.Find("Quotas");
    if (bound == nullptr || !bound->IsArray()) continue;
    for (const json::Value& q : bound->AsArray()) {
      if (q.IsObject() && MemberText(q.AsObject(), "QuotaId") == id) {
        return Error(400, "QuotaInUse",
                     "quota " + id + " is bound to workspace " +
                         MemberText(w.AsObject(), "WorkspaceId"));
      }
    }
  }
  quotas_.Remove(id);
  return OkWith("QuotaId", id);
}

// ---- workspaces ----

StoreAnswer ImageQuotaStore::CreateWorkspace(const StoreCall& call) {
  auto body = BodyObject(call.body);
  if (!body) return Invalid(body.error().text);
  const std::string name = MemberText(*body, "WorkspaceName");
  if (name.empty()) return Invalid("WorkspaceName is required");
  CollectionQuery same;
  same.page_size = 0;
  same.equals["WorkspaceName"] = name;
  if (workspaces_.List(same).total_count > 0) {
    return Error(400, "WorkspaceNameExists", "a workspace named " + name + " exists already");
  }
  // Every entry is validated before Add, so a bad member or quota leaves the store unchanged.
  json::Array members, admins, quotas;
  if (const json::Value* list = body->Find("Members")) {
    if (!list->IsArray()) return Invalid("Members must be a list");
    for (const json::Value& m : list->AsArray()) {
      const json::Object* o = m.IfObject();
      const std::string id = o ? MemberText(*o, "MemberId") : "";
      const std::string type = o ? MemberText(*o, "MemberType") : "";
      if (id.empty()) return Invalid("every member needs a MemberId");
      if (!OneOf(type, {"WorkspaceUser", "WorkspaceAdmin"})) {
        return Invalid("MemberType must be WorkspaceUser or WorkspaceAdmin");
      }
      members.push_back(m);
      // Admins are a subset of members, and each admin entry is also kept in Members.
      if (type == "WorkspaceAdmin") admins.push_back(m);
    }
  }
  json::Object resources;
  if (const json::Value* list = body->Find("Quotas")) {
    if (!list->IsArray()) return Invalid("Quotas must be a list");
    // At most one quota can be bound. Its full record is copied into the workspace, so later quota
    // updates do not show up there.
    if (list->AsArray().size() > 1) return Invalid("a workspace takes at most one quota");
    for (const json::Value& q : list->AsArray()) {
      const std::string id = q.IsObject() ? MemberText(q.AsObject(), "QuotaId") : "";
      const json::Object* quota = quotas_.Find(id);
      if (quota == nullptr) return QuotaNotFound(id);
      quotas.push_back(*quota);
      if (const json::Value* total = quota->Find("TotalQuota"); total && total->IsObject()) {
        // For example, a TotalQuota of {"CPU":"8","GPU":"1","Disk":"100"} gives TotalResources
        // {"CPU":"8","GPU":"1"}.
        for (const char* key : {"CPU", "GPU", "Memory"}) {
          if (const json::Value* v = total->Find(key)) resources.Set(key, *v);
        }
      }
    }
  }
  json::Object workspace;
  workspace.Set("WorkspaceName", name);
  workspace.Set("Creator", call.caller);
  workspace.Set("Members", json::Value(std::move(members)));
  workspace.Set("WorkspaceAdmins", json::Value(std::move(admins)));
  workspace.Set("Quotas", json::Value(std::move(quotas)));
  workspace.Set("TotalResources", json::Value(std::move(resources)));
  return OkWith("WorkspaceId", workspaces_.Add(std::move(workspace)));
}

StoreAnswer ImageQuotaStore::GetWorkspace(const StoreCall& call) {
  const std::string id = PathValue(call, "WorkspaceId");
  const json::Object* workspace = workspaces_.Find(id);
  if (workspace == nullptr) return WorkspaceNotFound(id);
  // The caller counts as admin when it is the creator or is listed in WorkspaceAdmins.
  bool admin = MemberText(*workspace, "Creator") == call.caller;
  if (const json::Value* admins = workspace->Find("WorkspaceAdmins"); admins && admins->IsArray()) {
    for (const json::Value& m : admins->AsArray()) {
      admin = admin || (m.IsObject() && MemberText(m.AsObject(), "MemberId") == call.caller);
    }
  }
  json::Object body;
  body.Set("IsWorkspaceAdmin", admin);
  body.Set("Workspace", json::Value(*workspace));
  return Ok(std::move(body));
}

StoreAnswer ImageQuotaStore::ListWorkspaces(const StoreCall& call) {
  auto q = ListQuery(call, /*paged=*/true);
  if (!q) return Invalid(q.error().text);
  CollectionPage page = workspaces_.List(*q);
  auto detail = call.query.find("NeedDetail");
  // Only the exact value "true" keeps the member, admin and quota lists. Otherwise they are erased
  // from the page's items.
  if (detail == call.query.end() || detail->second != "true") {
    for (json::Value& w : page.items) {
      if (json::Object* o = w.IfObject()) {
        for (const char* key : {"Members", "WorkspaceAdmins", "Quotas"}) o->Erase(key);
      }
    }
  }
  return Page("Workspaces", std::move(page));
}

StoreAnswer ImageQuotaStore::DeleteWorkspace(const StoreCall& call) {
  const std::string id = PathValue(call, "WorkspaceId");
  // Remove reports whether the id existed, which decides between the 404 and the success answer.
  if (!workspaces_.Remove(id)) return WorkspaceNotFound(id);
  return OkWith("WorkspaceId", id);
}

}  // namespace oxt::emulator
