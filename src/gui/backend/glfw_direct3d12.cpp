// The window's DirectX 12 renderer, for Windows machines where Vulkan can't start: it draws
// with ImGui's DirectX 12 back end into the native window that GLFW keeps. d3d12.dll and dxgi.dll
// are bound at run time, as Vulkan's loader is, so that the program and its commands start
// whatever the machine's graphics.

// mingw-w64's C++ d3d12.h returns descriptor handles by value where Windows' ABI passes a hidden
// pointer; this makes it call them as Windows does (ImGui's back end is built the same way).
#define WIDL_EXPLICIT_AGGREGATE_RETURNS
#include <d3d12.h>
#include <dxgi1_4.h>

#define GLFW_INCLUDE_NONE
#define GLFW_EXPOSE_NATIVE_WIN32
#include <GLFW/glfw3.h>
#include <GLFW/glfw3native.h>
#include <backends/imgui_impl_dx12.h>
#include <imgui.h>

#include <array>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "gui/backend/renderer.hpp"

namespace vantry::gui {
namespace {

// One reference to a COM object, released with its owner.
template <class T>
class Com {
  public:
    Com() = default;
    Com(const Com&) = delete;
    Com& operator=(const Com&) = delete;
    ~Com() { reset(); }
    T* get() const { return pointer_; }
    T* operator->() const { return pointer_; }
    explicit operator bool() const { return pointer_ != nullptr; }
    // Releases any object already held before handing out the slot, so a creating call that writes
    // through this pointer never leaks the earlier reference.
    T** put() {
        reset();
        return &pointer_;
    }
    // For the creating calls that take an interface ID and a void** out-parameter.
    void** put_void() { return reinterpret_cast<void**>(put()); }
    void reset() {
        if (pointer_) pointer_->Release();
        pointer_ = nullptr;
    }

  private:
    T* pointer_ = nullptr;
};

// Writes the code as eight upper-case hex digits; for example E_FAIL gives "CreateFence failed
// (HRESULT 0x80004005)". Sixteen bytes are enough for "0x", eight digits and the terminator.
std::string hr_text(const char* what, HRESULT result) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(result));
    return std::string(what) + " failed (HRESULT " + code + ")";
}

using CreateDeviceCall = HRESULT(WINAPI*)(IUnknown*, D3D_FEATURE_LEVEL, REFIID, void**);
using CreateFactoryCall = HRESULT(WINAPI*)(REFIID, void**);

// A system library's call, from Windows' own folder only: never a DLL of the same name beside
// the program or in the working folder.
template <class Call>
Call system_call(const wchar_t* library, const char* name) {
    // Gives null when the library can't load. A name GetProcAddress can't find also comes back as
    // null, and callers treat that the same as a missing library.
    HMODULE module = LoadLibraryExW(library, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!module) return nullptr;
    return reinterpret_cast<Call>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// open builds the device, queue, heaps, the one allocator and command list, the fence and the swap
// chain. start_toolkit then hands the device and the view heap to ImGui. Each draw records,
// submits, presents and waits before returning. stop_toolkit waits for the GPU and shuts ImGui
// down.
class Direct3D12Renderer final : public Renderer {
  public:
    // stop_toolkit runs first, so the GPU is idle and ImGui is shut down before the members
    // release their objects in reverse order of declaration: buffers and swap chain first, the
    // device and factory last.
    ~Direct3D12Renderer() override {
        stop_toolkit();
        if (event_) CloseHandle(event_);
    }

    // On failure, whatever was already made stays in the members, and the destructor releases it.
    std::optional<Failure> open(GLFWwindow* window) override {
        window_ = window;
        auto create_device = system_call<CreateDeviceCall>(L"d3d12.dll", "D3D12CreateDevice");
        if (!create_device) return Failure{"DirectX 12 is not available: no d3d12.dll"};
        auto create_factory = system_call<CreateFactoryCall>(L"dxgi.dll", "CreateDXGIFactory1");
        if (!create_factory) return Failure{"DirectX 12 is not available: no dxgi.dll"};
        if (HRESULT r = create_factory(__uuidof(IDXGIFactory4), factory_.put_void()); FAILED(r))
            return Failure{hr_text("CreateDXGIFactory1", r)};

        // A hardware adapter first, else Windows' software one (WARP).
        HRESULT last = DXGI_ERROR_NOT_FOUND;
        // The loop ends once a device exists or the adapters run out; `continue` still advances i.
        // The variable last keeps the latest creation result, so it stays DXGI_ERROR_NOT_FOUND if
        // no hardware adapter was tried.
        for (UINT i = 0; !device_; ++i) {
            Com<IDXGIAdapter1> adapter;
            if (factory_->EnumAdapters1(i, adapter.put()) == DXGI_ERROR_NOT_FOUND) break;
            DXGI_ADAPTER_DESC1 desc{};
            if (FAILED(adapter->GetDesc1(&desc)) || (desc.Flags & DXGI_ADAPTER_FLAG_SOFTWARE))
                continue;
            last = create_device(adapter.get(), D3D_FEATURE_LEVEL_11_0, __uuidof(ID3D12Device),
                                 device_.put_void());
        }
        // WARP is tried only when no hardware adapter gave a device.
        if (!device_) {
            Com<IDXGIAdapter> warp;
            if (SUCCEEDED(factory_->EnumWarpAdapter(__uuidof(IDXGIAdapter), warp.put_void())))
                last = create_device(warp.get(), D3D_FEATURE_LEVEL_11_0, __uuidof(ID3D12Device),
                                     device_.put_void());
        }
        if (!device_) return Failure{hr_text("D3D12CreateDevice on every adapter and WARP", last)};

        D3D12_COMMAND_QUEUE_DESC queue{};
        queue.Type = D3D12_COMMAND_LIST_TYPE_DIRECT;
        // A direct queue, the same type as the allocator and the command list made below.
        if (HRESULT r = device_->CreateCommandQueue(&queue, __uuidof(ID3D12CommandQueue),
                                                    queue_.put_void());
            FAILED(r))
            return Failure{hr_text("CreateCommandQueue", r)};
        D3D12_DESCRIPTOR_HEAP_DESC targets{};
        targets.Type = D3D12_DESCRIPTOR_HEAP_TYPE_RTV;
        // One render-target view for each swap-chain buffer, matching chain.BufferCount.
        targets.NumDescriptors = buffers;
        if (HRESULT r = device_->CreateDescriptorHeap(&targets, __uuidof(ID3D12DescriptorHeap),
                                                      target_heap_.put_void());
            FAILED(r))
            return Failure{hr_text("CreateDescriptorHeap", r)};
        // The font atlas's one view; the heap the shaders read must be shader-visible.
        D3D12_DESCRIPTOR_HEAP_DESC views{};
        views.Type = D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV;
        views.NumDescriptors = 1;
        views.Flags = D3D12_DESCRIPTOR_HEAP_FLAG_SHADER_VISIBLE;
        if (HRESULT r = device_->CreateDescriptorHeap(&views, __uuidof(ID3D12DescriptorHeap),
                                                      view_heap_.put_void());
            FAILED(r))
            return Failure{hr_text("CreateDescriptorHeap", r)};
        if (HRESULT r = device_->CreateCommandAllocator(D3D12_COMMAND_LIST_TYPE_DIRECT,
                                                        __uuidof(ID3D12CommandAllocator),
                                                        allocator_.put_void());
            FAILED(r))
            return Failure{hr_text("CreateCommandAllocator", r)};
        if (HRESULT r = device_->CreateCommandList(
                0, D3D12_COMMAND_LIST_TYPE_DIRECT, allocator_.get(), nullptr,
                __uuidof(ID3D12GraphicsCommandList), list_.put_void());
            FAILED(r))
            return Failure{hr_text("CreateCommandList", r)};
        // The list is created open for recording. Closing it here lets the first draw's Reset find
        // it closed, as Reset requires.
        list_->Close();
        if (HRESULT r = device_->CreateFence(0, D3D12_FENCE_FLAG_NONE, __uuidof(ID3D12Fence),
                                             fence_.put_void());
            FAILED(r))
            return Failure{hr_text("CreateFence", r)};
        // An auto-reset event that starts unsignalled; wait_idle blocks on it until the fence
        // reaches its value.
        event_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        if (!event_) return Failure{hr_text("CreateEvent", HRESULT_FROM_WIN32(GetLastError()))};

        // The swap chain gets the window's size: one of 0 x 0 is refused by some drivers.
        HWND native = glfwGetWin32Window(window);
        // The real size is read here; the clamped size replaces it once the chain exists.
        glfwGetFramebufferSize(window, &width_, &height_);
        DXGI_SWAP_CHAIN_DESC1 chain{};
        chain.Width = static_cast<UINT>(width_ > 0 ? width_ : 1);
        chain.Height = static_cast<UINT>(height_ > 0 ? height_ : 1);
        chain.Format = format;  // UNORM: the palette's values are written as they are
        chain.SampleDesc.Count = 1;
        chain.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
        chain.BufferCount = buffers;
        chain.Scaling = DXGI_SCALING_STRETCH;
        // Flip-model swap effects need at least two buffers; buffers is 2.
        chain.SwapEffect = DXGI_SWAP_EFFECT_FLIP_DISCARD;
        chain.AlphaMode = DXGI_ALPHA_MODE_UNSPECIFIED;
        Com<IDXGISwapChain1> first;
        if (HRESULT r = factory_->CreateSwapChainForHwnd(queue_.get(), native, &chain, nullptr,
                                                         nullptr, first.put());
            FAILED(r))
            return Failure{hr_text("CreateSwapChainForHwnd", r)};
        // IDXGISwapChain3 is needed for GetCurrentBackBufferIndex in draw.
        if (HRESULT r = first->QueryInterface(__uuidof(IDXGISwapChain3), swapchain_.put_void());
            FAILED(r))
            return Failure{hr_text("IDXGISwapChain3", r)};
        // Keeps DXGI from switching the window to full screen on Alt+Enter; the result is not
        // checked.
        factory_->MakeWindowAssociation(native, DXGI_MWA_NO_ALT_ENTER);
        // The clamped size is kept, so a 0 x 0 framebuffer at open gives a 1 x 1 chain. The first
        // draw at the real size then sees a difference and resizes.
        width_ = static_cast<int>(chain.Width);
        height_ = static_cast<int>(chain.Height);
        if (HRESULT r = make_targets(); FAILED(r)) return Failure{hr_text("GetBuffer", r)};
        return std::nullopt;
    }

    std::optional<Failure> start_toolkit() override {
        // ImGui gets buffers as its frame count, the chain's format, and the start of the one-slot
        // view heap for the font texture's view.
        if (!ImGui_ImplDX12_Init(device_.get(), buffers, format, view_heap_.get(),
                                 view_heap_->GetCPUDescriptorHandleForHeapStart(),
                                 view_heap_->GetGPUDescriptorHandleForHeapStart()))
            return Failure{"DirectX 12's renderer can't start"};
        // Set before the device objects are made, so a failure there still makes stop_toolkit shut
        // ImGui down.
        toolkit_started_ = true;
        // Its shaders, pipeline and the font atlas (with the icon and artwork packed in) now,
        // so that the atlas's texture is known before the first frame.
        if (!ImGui_ImplDX12_CreateDeviceObjects())
            return Failure{"DirectX 12's renderer can't make its shaders and pipeline"};
        return std::nullopt;
    }

    void new_frame() override { ImGui_ImplDX12_NewFrame(); }

    // The single allocator and list can be reset at the start only because the previous draw ended
    // in wait_idle, so the GPU no longer uses them.
    void draw(ImDrawData* data) override {
        int width = 0, height = 0;
        glfwGetFramebufferSize(window_, &width, &height);
        if (width <= 0 || height <= 0) return;  // minimised: nothing to show
        // When ResizeBuffers fails, width_ and height_ keep the old size, so the next draw tries
        // the resize again.
        if ((width != width_ || height != height_) && !resize(width, height)) return;

        // The flip model hands out the buffers in turn; this index picks both the buffer and its
        // view.
        const UINT index = swapchain_->GetCurrentBackBufferIndex();
        allocator_->Reset();
        list_->Reset(allocator_.get(), nullptr);
        // The buffer moves from PRESENT to RENDER_TARGET before it is cleared and drawn. The same
        // barrier is reused, reversed, before presenting.
        D3D12_RESOURCE_BARRIER barrier{};
        barrier.Type = D3D12_RESOURCE_BARRIER_TYPE_TRANSITION;
        barrier.Transition.pResource = targets_[index].get();
        barrier.Transition.Subresource = D3D12_RESOURCE_BARRIER_ALL_SUBRESOURCES;
        barrier.Transition.StateBefore = D3D12_RESOURCE_STATE_PRESENT;
        barrier.Transition.StateAfter = D3D12_RESOURCE_STATE_RENDER_TARGET;
        list_->ResourceBarrier(1, &barrier);
        // The clear colour is the style's window background, with alpha forced to 1.
        const ImVec4 clear = ImGui::GetStyle().Colors[ImGuiCol_WindowBg];
        const float colour[4] = {clear.x, clear.y, clear.z, 1.0f};
        list_->ClearRenderTargetView(target_views_[index], colour, 0, nullptr);
        list_->OMSetRenderTargets(1, &target_views_[index], FALSE, nullptr);
        // ImGui's draw reads the font texture through this heap, so the heap must be bound before
        // RenderDrawData.
        ID3D12DescriptorHeap* heaps[] = {view_heap_.get()};
        list_->SetDescriptorHeaps(1, heaps);
        ImGui_ImplDX12_RenderDrawData(data, list_.get());
        barrier.Transition.StateBefore = D3D12_RESOURCE_STATE_RENDER_TARGET;
        barrier.Transition.StateAfter = D3D12_RESOURCE_STATE_PRESENT;
        list_->ResourceBarrier(1, &barrier);
        list_->Close();
        ID3D12CommandList* lists[] = {list_.get()};
        queue_->ExecuteCommandLists(1, lists);
        // A sync interval of 1 waits for a vertical blank.
        swapchain_->Present(1, 0);
        // One frame at a time: the window draws only when something changed, so waiting here
        // costs nothing, and the allocator and ImGui's buffers are free again for the next one.
        wait_idle();
    }

    void stop_toolkit() override {
        // The destructor can reach this after open failed early, when the queue, fence or event
        // was never made. wait_idle needs all three.
        if (queue_ && fence_ && event_) wait_idle();
        // Shutdown only after a successful Init, and never twice, since the flag is cleared.
        if (toolkit_started_) ImGui_ImplDX12_Shutdown();
        toolkit_started_ = false;
    }

  private:
    static constexpr UINT buffers = 2;
    static constexpr DXGI_FORMAT format = DXGI_FORMAT_R8G8B8A8_UNORM;

    // Fetches each swap-chain buffer and writes its view into consecutive heap slots, one step
    // apart. With a step of 32, buffer 0's view sits at the heap's start and buffer 1's 32 bytes
    // on.
    HRESULT make_targets() {
        D3D12_CPU_DESCRIPTOR_HANDLE view = target_heap_->GetCPUDescriptorHandleForHeapStart();
        const UINT step = device_->GetDescriptorHandleIncrementSize(D3D12_DESCRIPTOR_HEAP_TYPE_RTV);
        for (UINT i = 0; i < buffers; ++i) {
            if (HRESULT r =
                    swapchain_->GetBuffer(i, __uuidof(ID3D12Resource), targets_[i].put_void());
                FAILED(r))
                return r;
            // A null description gives a view of the buffer's whole resource in its own format.
            device_->CreateRenderTargetView(targets_[i].get(), nullptr, view);
            target_views_[i] = view;
            view.ptr += step;
        }
        return S_OK;
    }

    // The GPU must be idle and every reference to the old buffers released first; ResizeBuffers
    // fails while any reference remains. A count of 0 and DXGI_FORMAT_UNKNOWN keep the buffer
    // count and format.
    bool resize(int width, int height) {
        wait_idle();
        for (auto& target : targets_) target.reset();
        if (FAILED(swapchain_->ResizeBuffers(0, static_cast<UINT>(width), static_cast<UINT>(height),
                                             DXGI_FORMAT_UNKNOWN, 0)))
            return false;
        width_ = width;
        height_ = height;
        return SUCCEEDED(make_targets());
    }

    // Each call signals a new, higher value on the queue, then blocks until the fence reaches it.
    // If the fence already got there, it returns at once. If Signal fails, it returns without
    // waiting.
    void wait_idle() {
        ++fence_value_;
        if (FAILED(queue_->Signal(fence_.get(), fence_value_))) return;
        if (fence_->GetCompletedValue() >= fence_value_) return;
        if (SUCCEEDED(fence_->SetEventOnCompletion(fence_value_, event_)))
            WaitForSingleObject(event_, INFINITE);
    }

    GLFWwindow* window_ = nullptr;
    Com<IDXGIFactory4> factory_;
    Com<ID3D12Device> device_;
    Com<ID3D12CommandQueue> queue_;
    Com<ID3D12DescriptorHeap> target_heap_;
    Com<ID3D12DescriptorHeap> view_heap_;
    Com<ID3D12CommandAllocator> allocator_;
    Com<ID3D12GraphicsCommandList> list_;
    Com<ID3D12Fence> fence_;
    HANDLE event_ = nullptr;
    // The last value signalled; it starts at 0, the fence's initial value.
    UINT64 fence_value_ = 0;
    Com<IDXGISwapChain3> swapchain_;
    // Both arrays are indexed by the back-buffer index that draw reads.
    std::array<Com<ID3D12Resource>, buffers> targets_;
    std::array<D3D12_CPU_DESCRIPTOR_HANDLE, buffers> target_views_{};
    int width_ = 0;
    int height_ = 0;
    bool toolkit_started_ = false;
};

}  // namespace

// The renderer comes back unopened; open must succeed before start_toolkit, new_frame and draw.
std::unique_ptr<Renderer> make_direct3d12_renderer() {
    return std::make_unique<Direct3D12Renderer>();
}

}  // namespace vantry::gui
