// The window's back end: GLFW for the native window, its events and the frame loop, Vulkan for
// drawing (DirectX 12, beside it, where Vulkan can't start on Windows). Only the back end's files
// include GLFW or a GPU interface; everything they draw comes from the App.

// Vulkan is bound at run time, through the loader GLFW finds itself (vulkan-1.dll,
// libvulkan.so.1): the program then starts, and its commands work, on a machine without a Vulkan
// runtime, where only the window says that it can't open.
#ifndef VK_NO_PROTOTYPES
#define VK_NO_PROTOTYPES
#endif
#define GLFW_INCLUDE_NONE
#define GLFW_INCLUDE_VULKAN
#include <GLFW/glfw3.h>
#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_vulkan.h>
#include <imgui.h>

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#include <stb/stb_image.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "gui/app.hpp"
#include "gui/backend/renderer.hpp"
#include "gui/backend/renderer_choice.hpp"
#include "gui/input_queue.hpp"
#include "gui/look/embedded.hpp"
#include "gui/look/typography.hpp"
#include "gui/window.hpp"
#include "platform/console.hpp"

namespace vantry::gui {
namespace {

using namespace std::chrono_literals;

// GLFW reports its failures through a callback; the last one names why the window can't open.
std::string last_glfw_error;
void on_glfw_error(int, const char* text) {
    last_glfw_error = text ? text : "";
}

// A failure's text with GLFW's own reason when it gave one.
std::string with_glfw_reason(std::string text) {
    if (!last_glfw_error.empty()) text += ": " + last_glfw_error;
    return text;
}

std::string vk_text(const char* what, VkResult result) {
    return std::string(what) + " failed (VkResult " + std::to_string(static_cast<int>(result)) +
           ")";
}

// The Vulkan calls of this file, looked up once the loader is found (global ones) and once the
// instance exists (the rest, device calls included, through the instance's dispatch).
#define VANTRY_VK_INSTANCE_CALLS(X)           \
    X(DestroyInstance)                        \
    X(EnumeratePhysicalDevices)               \
    X(GetPhysicalDeviceQueueFamilyProperties) \
    X(GetPhysicalDeviceSurfaceSupportKHR)     \
    X(DestroySurfaceKHR)                      \
    X(CreateDevice)                           \
    X(DestroyDevice)                          \
    X(GetDeviceQueue)                         \
    X(DeviceWaitIdle)                         \
    X(CreateDescriptorPool)                   \
    X(DestroyDescriptorPool)                  \
    X(ResetCommandPool)                       \
    X(BeginCommandBuffer)                     \
    X(EndCommandBuffer)                       \
    X(QueueSubmit)                            \
    X(WaitForFences)                          \
    X(ResetFences)                            \
    X(CmdBeginRenderPass)                     \
    X(CmdEndRenderPass)                       \
    X(AcquireNextImageKHR)                    \
    X(QueuePresentKHR)

struct VulkanCalls {
    PFN_vkGetInstanceProcAddr GetInstanceProcAddr = nullptr;
    PFN_vkCreateInstance CreateInstance = nullptr;
#define VANTRY_VK_FIELD(name) PFN_vk##name name = nullptr;
    VANTRY_VK_INSTANCE_CALLS(VANTRY_VK_FIELD)
#undef VANTRY_VK_FIELD
};
VulkanCalls vk;

// The loader's entry point, from GLFW; false when GLFW found no loader.
bool find_vulkan_loader() {
    vk.GetInstanceProcAddr = reinterpret_cast<PFN_vkGetInstanceProcAddr>(
        glfwGetInstanceProcAddress(VK_NULL_HANDLE, "vkGetInstanceProcAddr"));
    if (!vk.GetInstanceProcAddr) return false;
    vk.CreateInstance = reinterpret_cast<PFN_vkCreateInstance>(
        vk.GetInstanceProcAddr(VK_NULL_HANDLE, "vkCreateInstance"));
    return vk.CreateInstance != nullptr;
}

// The instance's calls for this file and for ImGui's renderer; the name of the first one the
// driver lacks, if any.
std::optional<std::string> load_instance_calls(VkInstance instance) {
#define VANTRY_VK_LOAD(name)                                                                \
    vk.name = reinterpret_cast<PFN_vk##name>(vk.GetInstanceProcAddr(instance, "vk" #name)); \
    if (!vk.name) return std::string("vk" #name);
    VANTRY_VK_INSTANCE_CALLS(VANTRY_VK_LOAD)
#undef VANTRY_VK_LOAD
    // ImGui's renderer asks for its own calls by name and stops at the first one missing.
    struct Lookup {
        VkInstance instance;
        const char* missing = nullptr;
    } lookup{instance};
    auto load = [](const char* name, void* context) -> PFN_vkVoidFunction {
        auto* asked = static_cast<Lookup*>(context);
        PFN_vkVoidFunction call = vk.GetInstanceProcAddr(asked->instance, name);
        if (!call) asked->missing = name;
        return call;
    };
    if (!ImGui_ImplVulkan_LoadFunctions(load, &lookup))
        return std::string(lookup.missing ? lookup.missing : "a call of ImGui's renderer");
    return std::nullopt;
}

// Every event the window gets is queued as it comes; the loop hands the toolkit what each frame
// can take (see InputQueue) and draws only when something may have changed.
InputQueue input;
void on_pointer(GLFWwindow*, double x, double y) {
    input.push({.kind = InputEvent::Kind::pointer, .x = x, .y = y});
}
void on_button(GLFWwindow*, int button, int action, int mods) {
    input.push({.kind = InputEvent::Kind::button, .code = button, .action = action, .mods = mods});
}
void on_wheel(GLFWwindow*, double x, double y) {
    input.push({.kind = InputEvent::Kind::wheel, .x = x, .y = y});
}
void on_key(GLFWwindow*, int key, int scancode, int action, int mods) {
    input.push({.kind = InputEvent::Kind::key,
                .code = key,
                .action = action,
                .scancode = scancode,
                .mods = mods});
}
void on_char(GLFWwindow*, unsigned int codepoint) {
    input.push({.kind = InputEvent::Kind::text, .codepoint = codepoint});
}
void on_focus(GLFWwindow*, int focused) {
    input.push({.kind = InputEvent::Kind::focus, .code = focused});
}
void on_enter(GLFWwindow*, int entered) {
    input.push({.kind = InputEvent::Kind::enter, .code = entered});
}
void on_size(GLFWwindow*, int, int) {
    input.push({.kind = InputEvent::Kind::resize});
}
void on_refresh(GLFWwindow*) {
    input.push({.kind = InputEvent::Kind::refresh});
}

// Hands one frame's events to ImGui's GLFW back end, which reads the pointer's place and the
// sizes itself.
void hand_over(GLFWwindow* window, const std::vector<InputEvent>& events) {
    for (const InputEvent& e : events) {
        switch (e.kind) {
            case InputEvent::Kind::button:
                ImGui_ImplGlfw_MouseButtonCallback(window, e.code, e.action, e.mods);
                break;
            case InputEvent::Kind::wheel:
                ImGui_ImplGlfw_ScrollCallback(window, e.x, e.y);
                break;
            case InputEvent::Kind::key:
                ImGui_ImplGlfw_KeyCallback(window, e.code, e.scancode, e.action, e.mods);
                break;
            case InputEvent::Kind::text:
                ImGui_ImplGlfw_CharCallback(window, e.codepoint);
                break;
            case InputEvent::Kind::focus:
                ImGui_ImplGlfw_WindowFocusCallback(window, e.code);
                break;
            case InputEvent::Kind::enter:
                ImGui_ImplGlfw_CursorEnterCallback(window, e.code);
                break;
            default:
                break;
        }
    }
}

// The pointer's shape, set only when the frame asks for another one: ImGui's GLFW back end would
// set it every frame, and a system may answer each set with an event (Wine does), which would
// draw frames without end.
class PointerShape {
  public:
    explicit PointerShape(GLFWwindow* window) : window_(window) {
        ImGui::GetIO().ConfigFlags |= ImGuiConfigFlags_NoMouseCursorChange;
        const int shapes[ImGuiMouseCursor_COUNT] = {
            GLFW_ARROW_CURSOR,   GLFW_IBEAM_CURSOR,   GLFW_ARROW_CURSOR,
            GLFW_VRESIZE_CURSOR, GLFW_HRESIZE_CURSOR, GLFW_ARROW_CURSOR,
            GLFW_ARROW_CURSOR,   GLFW_HAND_CURSOR,    GLFW_ARROW_CURSOR};
        static_assert(ImGuiMouseCursor_Hand == 7 && ImGuiMouseCursor_COUNT == 9);
        // A shape the system lacks is the arrow; GLFW's complaint about it is no failure.
        GLFWerrorfun reporter = glfwSetErrorCallback(nullptr);
        for (int i = 0; i < ImGuiMouseCursor_COUNT; ++i)
            cursors_[i] = glfwCreateStandardCursor(shapes[i]);
        glfwSetErrorCallback(reporter);
    }
    ~PointerShape() {
        for (GLFWcursor* cursor : cursors_)
            if (cursor) glfwDestroyCursor(cursor);
    }
    PointerShape(const PointerShape&) = delete;
    PointerShape& operator=(const PointerShape&) = delete;

    void follow_frame() {
        const ImGuiMouseCursor wanted = ImGui::GetMouseCursor();
        if (wanted == shown_) return;
        shown_ = wanted;
        if (wanted == ImGuiMouseCursor_None) {
            glfwSetInputMode(window_, GLFW_CURSOR, GLFW_CURSOR_HIDDEN);
            return;
        }
        GLFWcursor* cursor =
            wanted >= 0 && wanted < ImGuiMouseCursor_COUNT ? cursors_[wanted] : nullptr;
        glfwSetCursor(window_, cursor ? cursor : cursors_[ImGuiMouseCursor_Arrow]);
        glfwSetInputMode(window_, GLFW_CURSOR, GLFW_CURSOR_NORMAL);
    }

  private:
    GLFWwindow* window_;
    GLFWcursor* cursors_[ImGuiMouseCursor_COUNT] = {};
    ImGuiMouseCursor shown_ = ImGuiMouseCursor_Arrow;  // a new window shows the arrow
};

class VulkanRenderer final : public Renderer {
  public:
    ~VulkanRenderer() override { destroy(); }

    std::optional<Failure> open(GLFWwindow* window) override {
        if (!glfwVulkanSupported()) {
            // GLFW stays silent when it finds no loader at all; asking for the extensions makes
            // it name that reason too.
            std::uint32_t count = 0;
            if (last_glfw_error.empty()) glfwGetRequiredInstanceExtensions(&count);
            return Failure{with_glfw_reason("Vulkan is not available")};
        }
        if (!find_vulkan_loader())
            return Failure{with_glfw_reason("the Vulkan loader has no entry point")};
        window_ = window;
        std::uint32_t count = 0;
        const char** extensions = glfwGetRequiredInstanceExtensions(&count);
        if (!extensions) return Failure{with_glfw_reason("Vulkan can't draw to this display")};
        VkApplicationInfo app{};
        app.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
        app.pApplicationName = "QEL Vantry";
        app.apiVersion = VK_API_VERSION_1_0;
        VkInstanceCreateInfo instance_info{};
        instance_info.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
        instance_info.pApplicationInfo = &app;
        instance_info.enabledExtensionCount = count;
        instance_info.ppEnabledExtensionNames = extensions;
        if (VkResult r = vk.CreateInstance(&instance_info, nullptr, &instance_); r != VK_SUCCESS)
            return Failure{vk_text("vkCreateInstance", r)};
        if (auto missing = load_instance_calls(instance_))
            return Failure{"the Vulkan driver lacks " + *missing};

        if (VkResult r = glfwCreateWindowSurface(instance_, window, nullptr, &surface_);
            r != VK_SUCCESS)
            return Failure{with_glfw_reason(vk_text("glfwCreateWindowSurface", r))};

        std::uint32_t devices = 0;
        vk.EnumeratePhysicalDevices(instance_, &devices, nullptr);
        std::vector<VkPhysicalDevice> list(devices);
        vk.EnumeratePhysicalDevices(instance_, &devices, list.data());
        for (VkPhysicalDevice device : list) {
            std::uint32_t families = 0;
            vk.GetPhysicalDeviceQueueFamilyProperties(device, &families, nullptr);
            std::vector<VkQueueFamilyProperties> props(families);
            vk.GetPhysicalDeviceQueueFamilyProperties(device, &families, props.data());
            for (std::uint32_t i = 0; i < families; ++i) {
                VkBool32 present = VK_FALSE;
                vk.GetPhysicalDeviceSurfaceSupportKHR(device, i, surface_, &present);
                if ((props[i].queueFlags & VK_QUEUE_GRAPHICS_BIT) && present) {
                    physical_ = device;
                    family_ = i;
                    break;
                }
            }
            if (physical_) break;
        }
        if (!physical_) return Failure{"no Vulkan device can draw to this window"};

        const float priority = 1.0f;
        VkDeviceQueueCreateInfo queue_info{};
        queue_info.sType = VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO;
        queue_info.queueFamilyIndex = family_;
        queue_info.queueCount = 1;
        queue_info.pQueuePriorities = &priority;
        const char* device_extensions[] = {VK_KHR_SWAPCHAIN_EXTENSION_NAME};
        VkDeviceCreateInfo device_info{};
        device_info.sType = VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO;
        device_info.queueCreateInfoCount = 1;
        device_info.pQueueCreateInfos = &queue_info;
        device_info.enabledExtensionCount = 1;
        device_info.ppEnabledExtensionNames = device_extensions;
        if (VkResult r = vk.CreateDevice(physical_, &device_info, nullptr, &device_);
            r != VK_SUCCESS)
            return Failure{vk_text("vkCreateDevice", r)};
        vk.GetDeviceQueue(device_, family_, 0, &queue_);

        VkDescriptorPoolSize pool_size{VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 16};
        VkDescriptorPoolCreateInfo pool_info{};
        pool_info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
        pool_info.flags = VK_DESCRIPTOR_POOL_CREATE_FREE_DESCRIPTOR_SET_BIT;
        pool_info.maxSets = 16;
        pool_info.poolSizeCount = 1;
        pool_info.pPoolSizes = &pool_size;
        if (VkResult r = vk.CreateDescriptorPool(device_, &pool_info, nullptr, &pool_);
            r != VK_SUCCESS)
            return Failure{vk_text("vkCreateDescriptorPool", r)};

        wd_.Surface = surface_;
        // A UNORM target: the palette's values are written as they are (an sRGB target would
        // convert them once more and wash them out).
        const VkFormat formats[] = {VK_FORMAT_B8G8R8A8_UNORM, VK_FORMAT_R8G8B8A8_UNORM,
                                    VK_FORMAT_B8G8R8_UNORM, VK_FORMAT_R8G8B8_UNORM};
        wd_.SurfaceFormat = ImGui_ImplVulkanH_SelectSurfaceFormat(physical_, surface_, formats, 4,
                                                                  VK_COLORSPACE_SRGB_NONLINEAR_KHR);
        const VkPresentModeKHR modes[] = {VK_PRESENT_MODE_FIFO_KHR};
        wd_.PresentMode = ImGui_ImplVulkanH_SelectPresentMode(physical_, surface_, modes, 1);
        int width = 0, height = 0;
        glfwGetFramebufferSize(window, &width, &height);
        ImGui_ImplVulkanH_CreateOrResizeWindow(instance_, physical_, device_, &wd_, family_,
                                               nullptr, width, height, min_images);
        return std::nullopt;
    }

    std::optional<Failure> start_toolkit() override {
        ImGui_ImplVulkan_InitInfo init{};
        init.Instance = instance_;
        init.PhysicalDevice = physical_;
        init.Device = device_;
        init.QueueFamily = family_;
        init.Queue = queue_;
        init.DescriptorPool = pool_;
        init.MinImageCount = min_images;
        init.ImageCount = wd_.ImageCount;
        init.MSAASamples = VK_SAMPLE_COUNT_1_BIT;
        if (!ImGui_ImplVulkan_Init(&init, wd_.RenderPass))
            return Failure{"the renderer can't start"};
        toolkit_started_ = true;
        // The font atlas (with the icon and artwork packed in) goes to the GPU once.
        VkCommandBuffer command = wd_.Frames[wd_.FrameIndex].CommandBuffer;
        vk.ResetCommandPool(device_, wd_.Frames[wd_.FrameIndex].CommandPool, 0);
        VkCommandBufferBeginInfo begin{};
        begin.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
        begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
        vk.BeginCommandBuffer(command, &begin);
        ImGui_ImplVulkan_CreateFontsTexture(command);
        vk.EndCommandBuffer(command);
        VkSubmitInfo submit{};
        submit.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
        submit.commandBufferCount = 1;
        submit.pCommandBuffers = &command;
        vk.QueueSubmit(queue_, 1, &submit, VK_NULL_HANDLE);
        vk.DeviceWaitIdle(device_);
        ImGui_ImplVulkan_DestroyFontUploadObjects();
        return std::nullopt;
    }

    void new_frame() override { ImGui_ImplVulkan_NewFrame(); }

    void draw(ImDrawData* data) override {
        int width = 0, height = 0;
        glfwGetFramebufferSize(window_, &width, &height);
        if (width <= 0 || height <= 0) return;  // minimised: nothing to show
        if (rebuild_ || width != wd_.Width || height != wd_.Height) {
            ImGui_ImplVulkan_SetMinImageCount(min_images);
            ImGui_ImplVulkanH_CreateOrResizeWindow(instance_, physical_, device_, &wd_, family_,
                                                   nullptr, width, height, min_images);
            wd_.FrameIndex = 0;
            rebuild_ = false;
        }
        const ImVec4 clear = ImGui::GetStyle().Colors[ImGuiCol_WindowBg];
        wd_.ClearValue.color.float32[0] = clear.x;
        wd_.ClearValue.color.float32[1] = clear.y;
        wd_.ClearValue.color.float32[2] = clear.z;
        wd_.ClearValue.color.float32[3] = 1.0f;

        VkSemaphore acquired = wd_.FrameSemaphores[wd_.SemaphoreIndex].ImageAcquiredSemaphore;
        VkSemaphore finished = wd_.FrameSemaphores[wd_.SemaphoreIndex].RenderCompleteSemaphore;
        VkResult r = vk.AcquireNextImageKHR(device_, wd_.Swapchain, UINT64_MAX, acquired,
                                            VK_NULL_HANDLE, &wd_.FrameIndex);
        if (r == VK_ERROR_OUT_OF_DATE_KHR || r == VK_SUBOPTIMAL_KHR) {
            rebuild_ = true;
            if (r == VK_ERROR_OUT_OF_DATE_KHR) return;
        }
        ImGui_ImplVulkanH_Frame* frame = &wd_.Frames[wd_.FrameIndex];
        vk.WaitForFences(device_, 1, &frame->Fence, VK_TRUE, UINT64_MAX);
        vk.ResetFences(device_, 1, &frame->Fence);
        vk.ResetCommandPool(device_, frame->CommandPool, 0);
        VkCommandBufferBeginInfo begin{};
        begin.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
        begin.flags |= VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
        vk.BeginCommandBuffer(frame->CommandBuffer, &begin);
        VkRenderPassBeginInfo pass{};
        pass.sType = VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO;
        pass.renderPass = wd_.RenderPass;
        pass.framebuffer = frame->Framebuffer;
        pass.renderArea.extent.width = static_cast<std::uint32_t>(wd_.Width);
        pass.renderArea.extent.height = static_cast<std::uint32_t>(wd_.Height);
        pass.clearValueCount = 1;
        pass.pClearValues = &wd_.ClearValue;
        vk.CmdBeginRenderPass(frame->CommandBuffer, &pass, VK_SUBPASS_CONTENTS_INLINE);
        ImGui_ImplVulkan_RenderDrawData(data, frame->CommandBuffer);
        vk.CmdEndRenderPass(frame->CommandBuffer);
        VkPipelineStageFlags stage = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
        VkSubmitInfo submit{};
        submit.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
        submit.waitSemaphoreCount = 1;
        submit.pWaitSemaphores = &acquired;
        submit.pWaitDstStageMask = &stage;
        submit.commandBufferCount = 1;
        submit.pCommandBuffers = &frame->CommandBuffer;
        submit.signalSemaphoreCount = 1;
        submit.pSignalSemaphores = &finished;
        vk.EndCommandBuffer(frame->CommandBuffer);
        vk.QueueSubmit(queue_, 1, &submit, frame->Fence);

        VkPresentInfoKHR present{};
        present.sType = VK_STRUCTURE_TYPE_PRESENT_INFO_KHR;
        present.waitSemaphoreCount = 1;
        present.pWaitSemaphores = &finished;
        present.swapchainCount = 1;
        present.pSwapchains = &wd_.Swapchain;
        present.pImageIndices = &wd_.FrameIndex;
        r = vk.QueuePresentKHR(queue_, &present);
        if (r == VK_ERROR_OUT_OF_DATE_KHR || r == VK_SUBOPTIMAL_KHR) rebuild_ = true;
        wd_.SemaphoreIndex = (wd_.SemaphoreIndex + 1) % wd_.ImageCount;
    }

    void stop_toolkit() override {
        if (device_) vk.DeviceWaitIdle(device_);
        if (toolkit_started_) ImGui_ImplVulkan_Shutdown();
        toolkit_started_ = false;
    }

  private:
    static constexpr std::uint32_t min_images = 2;

    void destroy() {
        stop_toolkit();
        if (device_ && wd_.Swapchain) {
            ImGui_ImplVulkanH_DestroyWindow(instance_, device_, &wd_, nullptr);
        } else if (surface_) {
            vk.DestroySurfaceKHR(instance_, surface_, nullptr);
        }
        if (pool_) vk.DestroyDescriptorPool(device_, pool_, nullptr);
        if (device_) vk.DestroyDevice(device_, nullptr);
        if (instance_) vk.DestroyInstance(instance_, nullptr);
    }

    GLFWwindow* window_ = nullptr;
    VkInstance instance_ = VK_NULL_HANDLE;
    VkSurfaceKHR surface_ = VK_NULL_HANDLE;
    VkPhysicalDevice physical_ = VK_NULL_HANDLE;
    std::uint32_t family_ = 0;
    VkDevice device_ = VK_NULL_HANDLE;
    VkQueue queue_ = VK_NULL_HANDLE;
    VkDescriptorPool pool_ = VK_NULL_HANDLE;
    ImGui_ImplVulkanH_Window wd_;
    bool toolkit_started_ = false;
    bool rebuild_ = false;
};

void set_icon(GLFWwindow* window) {
    auto png = window_icon_png();
    int width = 0, height = 0, channels = 0;
    stbi_uc* pixels = stbi_load_from_memory(png.data(), static_cast<int>(png.size()), &width,
                                            &height, &channels, 4);
    if (!pixels) return;  // a damaged icon: the window opens without one
    GLFWimage image{width, height, pixels};
    glfwSetWindowIcon(window, 1, &image);
    stbi_image_free(pixels);
}

// The workers are detached and may still ask for a repaint after the window has closed; GLFW is
// gone by then, so the request is dropped under the same lock that ends GLFW. `asked` tells the
// loop that the wake-up was a repaint request, which draws a frame.
struct WakeGate {
    std::mutex mutex;
    bool open = true;
    std::atomic<bool> asked{false};
};

struct GlfwSession {
    bool started = false;
    GLFWwindow* window = nullptr;
    std::shared_ptr<WakeGate> gate = std::make_shared<WakeGate>();
    ~GlfwSession() {
        std::lock_guard lock(gate->mutex);
        gate->open = false;
        if (window) glfwDestroyWindow(window);
        if (started) glfwTerminate();
    }
};

std::unique_ptr<Renderer> make_renderer(RendererKind kind) {
    switch (kind) {
        case RendererKind::vulkan:
            return std::make_unique<VulkanRenderer>();
        case RendererKind::direct3d12:
#ifdef VANTRY_WINDOW_DIRECT3D12
            return make_direct3d12_renderer();
#else
            break;
#endif
    }
    return nullptr;
}

int fail(const std::string& why) {
    platform::write_standard(platform::StandardStream::error,
                             "qel-vantry: the window can't open (" + why +
                                 "); the commands still work: qel-vantry --help\n");
    return 1;
}

}  // namespace

int run_window(const std::string& base, bool uninstall_mode) {
#ifdef VANTRY_WINDOW_DIRECT3D12
    return run_window_with(base, uninstall_mode, window_renderers(true));
#else
    return run_window_with(base, uninstall_mode, window_renderers(false));
#endif
}

int run_window_with(const std::string& base, bool uninstall_mode,
                    std::vector<RendererKind> renderers) {
    // The fonts are baked on a thread of their own while the window and the GPU start: both take
    // a good part of the time to the first frame. The atlas outlives the ImGui context.
    auto atlas = std::make_unique<ImFontAtlas>();
    std::thread baker([&atlas] { build_fonts(*atlas); });
    struct Join {
        std::thread& thread;
        ~Join() {
            if (thread.joinable()) thread.join();
        }
    } join{baker};
    glfwSetErrorCallback(on_glfw_error);
    GlfwSession glfw;
    glfw.started = glfwInit() == GLFW_TRUE;
    if (!glfw.started) return fail(last_glfw_error.empty() ? "GLFW can't start" : last_glfw_error);
    // No OpenGL context is ever made, whatever the environment asks.
    glfwWindowHint(GLFW_CLIENT_API, GLFW_NO_API);
    glfwWindowHintString(GLFW_X11_CLASS_NAME, "qel-vantry");
    glfwWindowHintString(GLFW_X11_INSTANCE_NAME, "qel-vantry");
    glfw.window = glfwCreateWindow(1040, 640, "QEL Vantry", nullptr, nullptr);
    if (!glfw.window) return fail(last_glfw_error);
    glfwSetWindowSizeLimits(glfw.window, static_cast<int>(smallest_window_width),
                            static_cast<int>(smallest_window_height), GLFW_DONT_CARE,
                            GLFW_DONT_CARE);
    set_icon(glfw.window);

    // The first renderer that starts draws; a failure while its toolkit side starts, below,
    // passes on to the next one too.
    RendererChoice choice(std::move(renderers));
    std::unique_ptr<Renderer> renderer;
    auto open_next = [&] {
        while (auto kind = choice.next()) {
            renderer = make_renderer(*kind);
            if (!renderer) {
                choice.failed("not part of this program");
                continue;
            }
            last_glfw_error.clear();
            auto failure = renderer->open(glfw.window);
            if (!failure) return true;
            choice.failed(failure->text);
            renderer.reset();
        }
        return false;
    };
    if (!open_next()) return fail(choice.failure());

    baker.join();
    ImGuiContext* context = ImGui::CreateContext(atlas.get());
    struct ContextGuard {
        ImGuiContext* context;
        ~ContextGuard() {
            release_look(context);
            ImGui::DestroyContext(context);
        }
    } context_guard{context};
    ImGui::GetIO().IniFilename = nullptr;  // nothing of the window is kept between runs

    // A worker's repaint request wakes the event loop from any thread.
    auto app = create_app(base, uninstall_mode, [gate = glfw.gate] {
        gate->asked = true;
        std::lock_guard lock(gate->mutex);
        if (gate->open) glfwPostEmptyEvent();
    });
    if (!app) return fail(app.error());

    glfwSetCursorPosCallback(glfw.window, on_pointer);
    glfwSetMouseButtonCallback(glfw.window, on_button);
    glfwSetKeyCallback(glfw.window, on_key);
    glfwSetCharCallback(glfw.window, on_char);
    glfwSetScrollCallback(glfw.window, on_wheel);
    glfwSetWindowFocusCallback(glfw.window, on_focus);
    glfwSetCursorEnterCallback(glfw.window, on_enter);
    glfwSetFramebufferSizeCallback(glfw.window, on_size);
    glfwSetWindowRefreshCallback(glfw.window, on_refresh);
    // Its events come through `input`. (ImGui's GLFW back end keeps the client API only for
    // windows of its own, which this program doesn't open.)
    ImGui_ImplGlfw_InitForOther(glfw.window, false);
    while (auto failure = renderer->start_toolkit()) {
        choice.failed(failure->text);
        renderer.reset();
        if (!open_next()) {
            ImGui_ImplGlfw_Shutdown();
            return fail(choice.failure());
        }
    }
    PointerShape pointer(glfw.window);

    using Clock = std::chrono::steady_clock;
    std::optional<Clock::time_point> deadline;
    int settle = 2;  // frames drawn without waiting after input, so hover and press settle
    while (!glfwWindowShouldClose(glfw.window)) {
        if (settle > 0 || !input.empty()) {
            glfwPollEvents();
        } else if (deadline) {
            // "Repaint after": a wait with a time-out up to the nearest deadline.
            auto left = std::chrono::duration<double>(*deadline - Clock::now()).count();
            if (left > 0)
                glfwWaitEventsTimeout(left);
            else
                glfwPollEvents();
        } else {
            glfwWaitEvents();  // idle: no CPU until an event or a worker's wake-up
        }
        FrameInput frame = input.take_frame(ImGui::GetIO().WantTextInput);
        if (frame.changed) settle = 3;
        const bool asked = glfw.gate->asked.exchange(false);
        const bool due = deadline && Clock::now() >= *deadline;
        // A wake-up that changed nothing (a pointer "moved" to where it was, an event of the
        // system's own) draws no frame.
        if (settle == 0 && !asked && !due) continue;
        hand_over(glfw.window, frame.events);
        renderer->new_frame();
        ImGui_ImplGlfw_NewFrame();
        lay_out_frame(*app);
        ImGui::Render();
        renderer->draw(ImGui::GetDrawData());
        pointer.follow_frame();
        if (settle > 0) --settle;
        deadline.reset();
        if (app->requests.repaint_after) deadline = Clock::now() + *app->requests.repaint_after;
        if (app->requests.close) glfwSetWindowShouldClose(glfw.window, GLFW_TRUE);
    }
    renderer->stop_toolkit();
    ImGui_ImplGlfw_Shutdown();
    return 0;
}

}  // namespace vantry::gui
