// One file of each infrastructure kind, scanned for what it provides to the
// running code.
#include "analysis/infra/infra_scan.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using ::testing::ElementsAre;

// "kind name[=value] @line"; "=" alone marks an empty value.
std::vector<std::string> described(const std::vector<infra::InfraProvision>& found) {
  // Rows keep the order of the scan, and ElementsAre compares in order, so the tests below also
  // fix the sequence of the provisions. Provider and file are left out of the row; the recognition
  // test checks those.
  std::vector<std::string> out;
  // The test on p.value asks whether a value is present, not whether it is empty, which keeps "env
  // VERSION" apart from "env EMPTY=".
  for (const auto& p : found)
    out.push_back(std::string(p.kind) + " " + p.name + (p.value ? "=" + *p.value : "") + " @" +
                  std::to_string(p.line));
  return out;
}

// A Dockerfile is known by its name in any letter case, so the same text in README.md gives
// nothing. Kubernetes has no fixed name: the file needs a YAML extension and both "apiVersion:"
// and "kind:" in its text, which is why pod.yml.txt and values.yaml come back empty.
TEST(InfraScan, FilesAreRecognisedByNameAndKubernetesByContent) {
  const std::string docker = "FROM node:20\n";
  const std::string k8s = "apiVersion: v1\nkind: Pod\nspec:\n  containers:\n    - image: app:1\n";
  struct Case {
    std::string path;
    std::string content;
    std::string_view provider;  // empty: nothing found
  } cases[] = {
      {"Dockerfile", docker, infra::kDockerfile},
      {"docker/Dockerfile.dev", docker, infra::kDockerfile},
      {"api.dockerfile", docker, infra::kDockerfile},
      {"DOCKERFILE", docker, infra::kDockerfile},
      {"dockerfile.yml", docker, infra::kDockerfile},  // the Dockerfile rule comes first
      {"deploy/docker-compose.yaml", "services:\n  web:\n    image: nginx\n", infra::kCompose},
      {"compose.yml", "services:\n  web:\n    image: nginx\n", infra::kCompose},
      {".gitlab-ci.yml", "image: ruby\n", infra::kGitlabCi},
      {"repo/.github/workflows/ci.yaml", "jobs:\n  b:\n    steps:\n      - uses: actions/checkout@v4\n",
       infra::kGithubActions},
      {"infra/main.tf", "variable \"region\" {}\n", infra::kTerraform},
      {"k8s/pod.yaml", k8s, infra::kK8s},
      {"k8s/pod.yml.txt", k8s, {}},
      {"k8s/values.yaml", "apiVersion: v1\nimage: app:1\n", {}},  // no "kind:"
      {"ci.yml", "jobs:\n  b:\n    steps:\n      - uses: x\n", {}},  // a workflow outside .github/workflows
      {"README.md", docker, {}},
  };
  for (const Case& c : cases) {
    auto found = infra::infra_scan(c.path, c.content);
    if (c.provider.empty()) {
      EXPECT_TRUE(found.empty()) << c.path;
      continue;
    }
    // The loop below would pass without checking anything if the list were empty, so this has to
    // come first. On failure it leaves the whole test, and the remaining rows are not run.
    ASSERT_FALSE(found.empty()) << c.path;
    for (const auto& p : found) {
      EXPECT_EQ(p.provider, c.provider) << c.path;
      EXPECT_EQ(p.file, c.path);
    }
  }
}

// Covers both forms of ENV, keywords in lower case, indented lines, a CRLF ending and instructions
// that provide nothing, such as RUN and a bare EXPOSE.
TEST(InfraScan, DockerfileInstructions) {
  const std::string content =
      "# syntax=docker/dockerfile:1\n"   // 1
      "from node:20 AS build\n"          // 2
      "ARG VERSION\n"                    // 3
      "ENV A=1 B=\"two\" plain\n"        // 4
      "ENV PATH /usr/bin:/bin\n"         // 5
      "  EXPOSE 80/tcp\u00A0443\r\n"     // 6
      "CMD [\"node\", \"server.js\"]\n"  // 7
      "ENTRYPOINT /entry.sh --now\n"     // 8
      "RUN npm ci\n"                     // 9
      "EXPOSE\n";                        // 10
  // The stage name after AS is dropped from the image. With pairs on the ENV line, quotes are
  // removed and the bare word "plain" is skipped; when the first word has no "=", as in "ENV PATH
  // /usr/bin:/bin", the rest of the line is its value. CMD keeps its JSON array as written.
  EXPECT_THAT(described(infra::infra_scan("Dockerfile", content)),
              ElementsAre("image node:20 @2", "env VERSION @3", "env A=1 @4", "env B=two @4",
                          "env PATH=/usr/bin:/bin @5", "port 80/tcp @6", "port 443 @6",
                          "command [\"node\", \"server.js\"] @7", "command /entry.sh --now @8"));
}

// An instruction continued with "\\" is one instruction: the variables of
// its continuation lines are provided too, at the line it starts.
TEST(InfraScan, DockerfileContinuedInstructions) {
  const std::string content =
      "FROM python:3.11\n"            // 1
      "ENV APP=/srv \\\n"             // 2
      "    # a comment Docker drops\n"  // 3
      "    PORT=8080 \\\n"            // 4
      "    WORKERS=2\n"                 // 5
      "EXPOSE 8080\n";                  // 6
  EXPECT_THAT(described(infra::infra_scan("Dockerfile", content)),
              ElementsAre("image python:3.11 @1", "env APP=/srv @2", "env PORT=8080 @2", "env WORKERS=2 @2",
                          "port 8080 @6"));
}

// Mixes the list and map forms of environment, quoted and bare ports, both forms of command, and a
// service that is plain text and must be passed over without stopping the scan.
TEST(InfraScan, ComposeServicesAndRootSecrets) {
  const std::string content =
      "services:\n"                 // 1
      "  web:\n"                    // 2
      "    image: \"nginx:1.25\"\n"  // 3
      "    environment:\n"          // 4
      "      - API_URL=http://api\n"  // 5
      "      - DEBUG\n"             // 6
      "    ports:\n"                // 7
      "      - \"8080:80\"\n"       // 8
      "      - 9090\n"              // 9
      "    command: npm start\n"    // 10
      "    secrets:\n"              // 11
      "      - service_secret\n"    // 12
      "  api:\n"                    // 13
      "    environment:\n"          // 14
      "      PORT: 8080\n"          // 15
      "      API_URL: http://x\n"   // 16
      "    command: [\"a\", \"b\"]\n"  // 17
      "  broken: just text\n"       // 18
      "secrets:\n"                  // 19
      "  db_password:\n"            // 20
      "    file: ./db.txt\n";       // 21
  EXPECT_THAT(described(infra::infra_scan("docker-compose.yml", content)),
              ElementsAre("image nginx:1.25 @3", "env API_URL=http://api @5", "env DEBUG @6", "port 8080:80 @8",
                          "command npm start @10", "env PORT @15", "env API_URL=http://x @5",
                          "secret db_password @20"));
}

// Environment is read at workflow, job and step level, with the job's written as an inline map.
// Secrets are found through their ${{ secrets.NAME }} references.
TEST(InfraScan, GithubActionsWorkflow) {
  const std::string content =
      "name: ci\n"                                    // 1
      "env:\n"                                        // 2
      "  NODE_ENV: test\n"                            // 3
      "jobs:\n"                                       // 4
      "  build:\n"                                    // 5
      "    env: {CI: \"true\"}\n"                     // 6
      "    steps:\n"                                  // 7
      "      - uses: actions/checkout@v4\n"           // 8
      "      - run: |\n"                              // 9
      "          npm ci\n"                            // 10
      "          npm test\n"                          // 11
      "        env:\n"                                // 12
      "          NPM_TOKEN: ${{ secrets.NPM_TOKEN }}\n"  // 13
      "      - run: echo ${{ secrets.NPM_TOKEN }}\n";    // 14
  EXPECT_THAT(described(infra::infra_scan(".github/workflows/ci.yml", content)),
              ElementsAre("env NODE_ENV=test @3", "env CI=true @6", "image actions/checkout@v4 @8",
                          "env NPM_TOKEN=${{ secrets.NPM_TOKEN }} @13", "command npm ci @10",
                          "command echo ${{ secrets.NPM_TOKEN }} @14", "secret NPM_TOKEN @13",
                          "secret NPM_TOKEN @13"));
}

TEST(InfraScan, GitlabCiImagesAndVariables) {
  const std::string content =
      "image: ruby:3.2\n"      // 1
      "variables:\n"           // 2
      "  DB: postgres\n"       // 3
      ".defaults:\n"           // 4
      "  image: alpine\n"      // 5
      "test:\n"                // 6
      "  variables:\n"         // 7
      "    RAILS_ENV: test\n"  // 8
      "  image: ruby:3.1\n"    // 9
      "  script: rake\n"       // 10
      "stages: [build]\n";     // 11
  // Root entries come first, then the jobs in file order. The hidden job ".defaults" counts like
  // the others. A script gives no command row, and "stages", being a list instead of a job's map,
  // is passed over.
  EXPECT_THAT(described(infra::infra_scan(".gitlab-ci.yml", content)),
              ElementsAre("image ruby:3.2 @1", "env DB=postgres @3", "image alpine @5", "env RAILS_ENV=test @8",
                          "image ruby:3.1 @9"));
}

// Each document between "---" lines is parsed by itself, so the invalid third one loses its own
// content and the Deployment after it is still read. A separator may carry a comment, and line
// numbers count from the top of the file, not of the document.
TEST(InfraScan, KubernetesDocumentsOneByOne) {
  const std::string content =
      "apiVersion: v1\n"                          // 1
      "kind: ConfigMap\n"                         // 2
      "data:\n"                                   // 3
      "  LOG_LEVEL: debug\n"                      // 4
      "---\n"                                     // 5
      "apiVersion: v1\n"                          // 6
      "kind: Secret\n"                            // 7
      "data:\n"                                   // 8
      "  DB_PASSWORD: c2VjcmV0\n"                 // 9
      "stringData:\n"                             // 10
      "  API_TOKEN: t\n"                          // 11
      "---\n"                                     // 12
      "this: is: not: valid\n"                    // 13
      "--- # a deployment\n"                      // 14
      "apiVersion: apps/v1\n"                     // 15
      "kind: Deployment\n"                        // 16
      "spec:\n"                                   // 17
      "  template:\n"                             // 18
      "    spec:\n"                               // 19
      "      containers:\n"                       // 20
      "        - name: app\n"                     // 21
      "          image: registry/app:1.0\n"       // 22
      "          command: [\"/bin/app\", \"--serve\"]\n"  // 23
      "          args: [\"--port\", 8080]\n"      // 24
      "          env:\n"                          // 25
      "            - name: DB_URL\n"              // 26
      "              valueFrom:\n"                // 27
      "                secretKeyRef: {name: db, key: url}\n"  // 28
      "            - name: MODE\n"                // 29
      "              valueFrom:\n"                // 30
      "                configMapKeyRef: {name: cfg, key: mode}\n"  // 31
      "            - name: PLAIN\n"               // 32
      "              value: \"1\"\n"              // 33
      "            - value: nameless\n"           // 34
      "          ports:\n"                        // 35
      "            - containerPort: 8080\n"       // 36
      "            - containerPort: -1\n"         // 37
      "            - containerPort: \"9090\"\n"   // 38
      "        - just-a-string\n";                // 39
  EXPECT_THAT(described(infra::infra_scan("deploy/app.yaml", content)),
              ElementsAre("env LOG_LEVEL @4", "secret DB_PASSWORD @9", "secret API_TOKEN @11",
                          "image registry/app:1.0 @22", "secret DB_URL @26", "env MODE @29", "env PLAIN=1 @32",
                          "command /bin/app --serve @23", "command --port @24", "port 8080 @0"));
}

TEST(InfraScan, TerraformVariablesImagesAndEnvironmentBlocks) {
  const std::string content =
      "variable \"region\" {\n"                       // 1
      "  default = \"eu\"\n"                          // 2
      "}\n"                                           // 3
      "resource \"aws_ecs_task_definition\" \"app\" {\n"  // 4
      "  image = \"nginx:latest\"\n"                  // 5
      "  environment {\n"                             // 6
      "    LOG_LEVEL = \"info\"\n"                    // 7
      "    EMPTY = \"\"\n"                            // 8
      "    not a pair\n"                              // 9
      "  }\n"                                         // 10
      "  OUTSIDE = \"x\"\n"                           // 11
      "}\n";                                          // 12
  // A variable is reported by name, without its default "eu". Pairs count between "environment {"
  // and its closing brace, so OUTSIDE is ignored although the resource is still open; "not a pair"
  // has no "=" and is skipped.
  EXPECT_THAT(described(infra::infra_scan("main.tf", content)),
              ElementsAre("env region @1", "image nginx:latest @5", "env LOG_LEVEL=info @7", "env EMPTY= @8"));
}

// Every path here is one the scan recognises by name, or by its content for k8s.yaml, so the empty
// result comes from handling the content. A parse error has to end as an empty list, because an
// exception that escaped would fail the test.
TEST(InfraScan, MalformedFilesGiveNothing) {
  struct Case {
    std::string path;
    std::string content;
  } cases[] = {
      {".github/workflows/ci.yml", "jobs: [unclosed\n  env: {\n"},
      {"compose.yaml", "services:\n  web:\n    image: a\n   bad-indent: b\n\t- x\n"},
      {".gitlab-ci.yml", "- just\n- a list\n"},
      {"k8s.yaml", "apiVersion: v1\nkind: [\n"},
      {"compose.yml", "a: 1\n---\nb: 2\n"},  // two documents are not one compose file
      {"compose.yml", ""},
      {"Dockerfile", "\xFF\xFE\n\n"},
      {"x.tf", "environment {\n"},
  };
  for (const Case& c : cases) EXPECT_TRUE(infra::infra_scan(c.path, c.content).empty()) << c.path;
}

TEST(InfraScan, LineOfFindsTheFirstLineHoldingTheText) {
  EXPECT_EQ(infra::line_of("a\r\nbb\r\nbb\n", "bb"), 2u);
  EXPECT_EQ(infra::line_of("a\nb", "c"), 0u);
  EXPECT_EQ(infra::line_of("", "a"), 0u);
}

}  // namespace
